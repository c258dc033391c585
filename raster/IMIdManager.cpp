#include "raster/IMIdManager.h"

uint32_t IMIdManager::allocId() {
  if (!_offered.empty()) {
    const uint32_t tileId = _offered.back();
    _offered.pop_back();
    return tileId;
  }
  const uint32_t tileId = _ids.count() ? uint32_t(_ids.lastIndex()) + 1 : 1;
  _ids.addIndex(tileId);
  return tileId;
}
