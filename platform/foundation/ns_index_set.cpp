#include "platform/foundation/ns_index_set.h"

#include <algorithm>

bool NSIndexSet::containsIndex(size_t index) const {
  auto it = runs_.upper_bound(index);
  if (it == runs_.begin()) return false;
  --it;
  return index < it->second;
}

size_t NSIndexSet::firstIndex() const { return runs_.empty() ? NSNotFound : runs_.begin()->first; }
size_t NSIndexSet::lastIndex() const { return runs_.empty() ? NSNotFound : runs_.rbegin()->second - 1; }

size_t NSIndexSet::indexGreaterThanIndex(size_t index) const {
  if (index == NSNotFound) return NSNotFound;
  if (containsIndex(index + 1)) return index + 1;
  auto it = runs_.upper_bound(index);
  return it == runs_.end() ? NSNotFound : it->first;
}

size_t NSIndexSet::indexLessThanIndex(size_t index) const {
  if (index == 0) return NSNotFound;
  auto it = runs_.lower_bound(index);  // first run starting at or after index
  if (it == runs_.begin()) return NSNotFound;
  --it;
  return std::min(it->second - 1, index - 1);
}

void NSIndexSet::enumerateIndexesUsingBlock(const std::function<void(size_t, bool*)>& block) const {
  bool stop = false;
  for (const auto& [start, end] : runs_) {
    for (size_t i = start; i < end && !stop; ++i) block(i, &stop);
    if (stop) return;
  }
}

void NSIndexSet::addIndexesInRange(NSRange range) {
  if (range.length == 0) return;
  size_t start = range.location;
  size_t end = range.length > NSNotFound - start ? NSNotFound : start + range.length;
  auto it = runs_.upper_bound(start);
  if (it != runs_.begin()) {
    auto prev = std::prev(it);
    if (prev->second >= end) return;  // already there
    if (prev->second >= start && (it == runs_.end() || it->first > end)) {
      count_ += end - prev->second;  // extends the run before, reaching no other
      prev->second = end;
      return;
    }
    if (prev->second >= start) it = prev;
  }
  // Merge every run that overlaps or touches [start, end).
  while (it != runs_.end() && it->first <= end) {
    start = std::min(start, it->first);
    end = std::max(end, it->second);
    count_ -= it->second - it->first;
    it = runs_.erase(it);
  }
  runs_[start] = end;
  count_ += end - start;
}

void NSIndexSet::addIndexes(const NSIndexSet& other) {
  for (const auto& [start, end] : other.runs_) addIndexesInRange({start, end - start});
}

void NSIndexSet::removeIndexesInRange(NSRange range) {
  if (range.length == 0) return;
  size_t start = range.location;
  size_t end = range.length > NSNotFound - start ? NSNotFound : start + range.length;
  auto it = runs_.upper_bound(start);
  if (it != runs_.begin() && std::prev(it)->second > start) --it;
  while (it != runs_.end() && it->first < end) {
    size_t runStart = it->first, runEnd = it->second;
    count_ -= runEnd - runStart;
    it = runs_.erase(it);
    if (runStart < start) {
      runs_[runStart] = start;
      count_ += start - runStart;
    }
    if (runEnd > end) {
      runs_[end] = runEnd;
      count_ += runEnd - end;
      break;
    }
  }
}

void NSIndexSet::removeAllIndexes() {
  runs_.clear();
  count_ = 0;
}
