#include "raster/IMIdManager.h"

uint32_t IMIdManager::allocId() {
  const uint32_t tileId = _ids.count() ? uint32_t(_ids.lastIndex()) + 1 : 1;
  _ids.addIndex(tileId);
  return tileId;
}
