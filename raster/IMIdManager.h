#pragma once
// The tile ids of one tiled autosave: a set of used ids from which new ids
// are handed out above the largest one (gaps are never reused). 0 is never
// an id.
#include <cstdint>

#include "platform/foundation/ns_index_set.h"

class IMIdManager {
 public:
  // The largest used id + 1 (1 when none is used), now marked used.
  uint32_t allocId();
  void markIdUsed(uint32_t tileId) { _ids.addIndex(tileId); }
  void freeId(uint32_t tileId) { _ids.removeIndex(tileId); }
  bool isIdUsed(uint32_t tileId) const { return _ids.containsIndex(tileId); }
  bool isEmpty() const { return _ids.count() == 0; }
  void clear() { _ids.removeAllIndexes(); }

 private:
  NSMutableIndexSet _ids;
};
