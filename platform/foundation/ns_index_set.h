#pragma once
// NSIndexSet / NSMutableIndexSet: a sorted set of non-negative indexes.
//
//   NSMutableIndexSet ids;
//   ids.addIndex(3); ids.addIndexesInRange({10, 5});   // 3, 10..14
//   ids.containsIndex(12); ids.lastIndex(); ids.count();
//   ids.enumerateIndexesUsingBlock([](size_t i, bool* stop) { ... });
#include <cstddef>
#include <functional>
#include <map>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_range.h"

class NSIndexSet {
 public:
  NSIndexSet() = default;
  explicit NSIndexSet(size_t index) { addIndex(index); }
  explicit NSIndexSet(NSRange range) { addIndexesInRange(range); }

  size_t count() const { return count_; }
  bool containsIndex(size_t index) const;
  // NSNotFound when empty.
  size_t firstIndex() const;
  size_t lastIndex() const;
  // The smallest index above / below `index`, or NSNotFound.
  size_t indexGreaterThanIndex(size_t index) const;
  size_t indexLessThanIndex(size_t index) const;
  void enumerateIndexesUsingBlock(const std::function<void(size_t index, bool* stop)>& block) const;
  bool operator==(const NSIndexSet& other) const { return runs_ == other.runs_; }

  void addIndex(size_t index) { addIndexesInRange({index, 1}); }
  void addIndexesInRange(NSRange range);
  void addIndexes(const NSIndexSet& other);
  void removeIndex(size_t index) { removeIndexesInRange({index, 1}); }
  void removeIndexesInRange(NSRange range);
  void removeAllIndexes();

 private:
  std::map<size_t, size_t> runs_;  // start -> end (exclusive), disjoint and not touching
  size_t count_ = 0;
};

using NSMutableIndexSet = NSIndexSet;
