#pragma once
// The tile ids of one tiled autosave: a set of used ids from which new ids
// are handed out above the largest one (gaps are never reused), after any
// ids offered for reuse. 0 is never an id.
#include <cstdint>
#include <vector>

#include "platform/foundation/ns_index_set.h"

class IMIdManager {
 public:
  // The last id offered and not yet handed out; else the largest used
  // id + 1 (1 when none is used), now marked used.
  uint32_t allocId();
  // Marks `tileId` used and hands it out again before any new id (the id
  // of a file no list names, free to be written over).
  void offerId(uint32_t tileId) {
    markIdUsed(tileId);
    _offered.push_back(tileId);
  }
  void markIdUsed(uint32_t tileId) { _ids.addIndex(tileId); }
  void freeId(uint32_t tileId) { _ids.removeIndex(tileId); }
  bool isIdUsed(uint32_t tileId) const { return _ids.containsIndex(tileId); }
  bool isEmpty() const { return _ids.count() == 0; }
  void clear() {
    _ids.removeAllIndexes();
    _offered.clear();
  }

 private:
  NSMutableIndexSet _ids;
  std::vector<uint32_t> _offered;
};
