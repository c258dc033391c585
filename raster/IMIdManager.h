#pragma once
// The tile ids of one tiled autosave: a set of used ids from which new ids
// are handed out above the largest one (gaps are never reused), after any
// ids offered for reuse. 0 is never an id.
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/foundation/ns_index_set.h"

class IMIdManager {
 public:
  static constexpr uint64_t kUnknownBytes = std::numeric_limits<uint64_t>::max();
  // A tile file by id, with its length.
  struct FileBytes {
    uint32_t tileId;
    uint64_t bytes;
  };

  // The last id offered and not yet handed out; else allocNewId().
  uint32_t allocId();
  // The largest used id + 1 (1 when none is used), now marked used.
  uint32_t allocNewId();
  // Marks `tileId` used and hands it out again before any new id (the id
  // of a file no list names, free to be written over), with the length of
  // that file when known.
  void offerId(uint32_t tileId, uint64_t bytes = kUnknownBytes) {
    markIdUsed(tileId);
    _offered.push_back({tileId, bytes});
  }
  size_t offeredCount() const { return _offered.size(); }
  // The offered id whose file is the longest not longer than `length`
  // (written over without cutting it), else the one whose file is the
  // shortest; 0 when none is offered. Files that fill as many of the file
  // system's blocks as `length` does come first, when there are any.
  uint32_t takeOffered(uint64_t length);
  // The files written under this manager's ids, with their lengths.
  void noteWritten(uint32_t tileId, uint64_t bytes) { _written.push_back({tileId, bytes}); }
  const std::vector<FileBytes>& written() const { return _written; }
  void markIdUsed(uint32_t tileId) {
    if (!_ids.containsIndex(tileId)) _ids.addIndex(tileId);
  }
  // Marks every id in `tileIds` used, a run of consecutive ids at a time
  // (cheapest when they are sorted); 0s are passed by.
  void markIdsUsed(const std::vector<uint32_t>& tileIds);
  void freeId(uint32_t tileId) { _ids.removeIndex(tileId); }
  bool isIdUsed(uint32_t tileId) const { return _ids.containsIndex(tileId); }
  bool isEmpty() const { return _ids.count() == 0; }
  void clear() {
    _ids.removeAllIndexes();
    _offered.clear();
    _written.clear();
  }

 private:
  size_t bestOffered(uint64_t length, bool sameBlocks) const;

  NSMutableIndexSet _ids;
  std::vector<FileBytes> _offered, _written;
};
