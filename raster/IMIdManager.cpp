#include "raster/IMIdManager.h"

uint32_t IMIdManager::allocId() {
  if (_offered.empty()) return allocNewId();
  const uint32_t tileId = _offered.back().tileId;
  _offered.pop_back();
  return tileId;
}

uint32_t IMIdManager::allocNewId() {
  const uint32_t tileId = _ids.count() ? uint32_t(_ids.lastIndex()) + 1 : 1;
  _ids.addIndex(tileId);
  return tileId;
}

void IMIdManager::markIdsUsed(const std::vector<uint32_t>& tileIds) {
  for (size_t i = 0; i < tileIds.size();) {
    size_t j = i + 1;
    uint64_t last = tileIds[i];
    while (j < tileIds.size() && (tileIds[j] == last || tileIds[j] == last + 1)) last = tileIds[j++];
    const uint64_t first = tileIds[i] ? tileIds[i] : 1;
    if (last >= first) _ids.addIndexesInRange({size_t(first), size_t(last - first + 1)});
    i = j;
  }
}

namespace {

// The file system's blocks a file of `bytes` fills (ext4's 4 KiB here;
// elsewhere a wrong guess only makes the choice below less often free).
uint64_t fileBlocks(uint64_t bytes) {
  constexpr uint64_t kBlock = 4096;
  return bytes == IMIdManager::kUnknownBytes ? bytes : (bytes + kBlock - 1) / kBlock;
}

}  // namespace

// Among `offered` (all, or those of as many blocks as `length` fills), the
// longest not longer than `length`, else the shortest; from the last
// offered back, as allocId hands them out: the first of equals wins.
// offered.size() when none.
size_t IMIdManager::bestOffered(uint64_t length, bool sameBlocks) const {
  const uint64_t blocks = fileBlocks(length);
  size_t best = _offered.size();
  for (size_t i = _offered.size(); i-- > 0;) {
    if (sameBlocks && fileBlocks(_offered[i].bytes) != blocks) continue;
    if (best == _offered.size()) {
      best = i;
      continue;
    }
    const uint64_t bytes = _offered[i].bytes, bestBytes = _offered[best].bytes;
    const bool fits = bytes <= length, bestFits = bestBytes <= length;
    if (fits != bestFits ? fits : fits ? bytes > bestBytes : bytes < bestBytes) best = i;
  }
  return best;
}

uint32_t IMIdManager::takeOffered(uint64_t length) {
  // A file of as many blocks as the tile needs first: written over and cut
  // to length, it neither frees a block (which the file system may follow
  // with a discard the truncation waits for) nor takes a new one.
  size_t best = bestOffered(length, true);
  if (best == _offered.size()) best = bestOffered(length, false);
  if (best == _offered.size()) return 0;
  const uint32_t tileId = _offered[best].tileId;
  _offered.erase(_offered.begin() + long(best));
  return tileId;
}
