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

uint32_t IMIdManager::takeOffered(uint64_t length) {
  // From the last offered back, as allocId hands them out: the first of
  // equals wins.
  size_t best = _offered.size();
  for (size_t i = _offered.size(); i-- > 0;) {
    if (best == _offered.size()) {
      best = i;
      continue;
    }
    const uint64_t bytes = _offered[i].bytes, bestBytes = _offered[best].bytes;
    const bool fits = bytes <= length, bestFits = bestBytes <= length;
    if (fits != bestFits ? fits : fits ? bytes > bestBytes : bytes < bestBytes) best = i;
  }
  if (best == _offered.size()) return 0;
  const uint32_t tileId = _offered[best].tileId;
  _offered.erase(_offered.begin() + long(best));
  return tileId;
}
