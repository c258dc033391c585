#pragma once
// What changed in a surface that copies are kept of (the canvas texture and
// the drawables it is presented into): every write adds its rectangle under
// the next serial number, and a copy that holds the surface as of some
// serial lacks the union of the later rectangles. Only the newest writes
// are kept: a copy older than them, or one never recorded, lacks the whole
// surface. A write may be made of parts (a group), so that a copy lacking
// it gets those parts rather than their bounds. Main thread.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cg/cg_geometry.h"

class IMDamageHistory {
 public:
  static constexpr size_t kKept = 32;

  // A surface of `size`: nothing recorded, every copy forgotten.
  void reset(CGSize size);
  // A write to the rectangle (clipped to the surface). Between beginGroup
  // and endGroup, a part of one write under one serial number.
  void add(CGRect rect);
  void beginGroup();
  void endGroup();
  uint64_t serial() const { return _serial; }
  // The union of what was written after `serial`: null when nothing was,
  // the whole surface when those writes are no longer kept.
  CGRect since(uint64_t serial) const;

  // Copies are named by the object that holds their pixels (compared by
  // owner, without taking a reference).
  // The part of `copy` that differs from the surface (whole when unknown).
  template <class T>
  CGRect staleFor(const std::shared_ptr<T>& copy) const {
    const size_t i = find(copy);
    return i < kCopies ? since(_copies[i].serial) : _bounds;
  }
  // The same as rectangles to draw (replacing `parts`; none when nothing
  // is stale): the bounds of the plain writes, then the parts of groups.
  // They may overlap, and together cover what staleFor does not hold.
  template <class T>
  void stalePartsFor(const std::shared_ptr<T>& copy, std::vector<CGRect>& parts) const {
    const size_t i = find(copy);
    partsSince(i < kCopies ? _copies[i].serial : 0, parts);
  }
  // `copy` now holds the surface as it is.
  template <class T>
  void markCurrent(const std::shared_ptr<T>& copy) {
    if (!copy) return;
    size_t i = find(copy);
    if (i == kCopies) {
      i = _nextCopy;
      _nextCopy = (_nextCopy + 1) % kCopies;
      _copies[i].copy = copy;
    }
    _copies[i].serial = _serial;
  }
  void forgetCopies();

 private:
  struct Copy {
    std::weak_ptr<const void> copy;
    uint64_t serial = 0;
  };
  static constexpr size_t kCopies = 4;
  // The index of the copy's record, or kCopies. Weak pointers share the
  // object's control block, which outlives it as long as one of them does,
  // so no later object can pose as it.
  template <class T>
  size_t find(const std::shared_ptr<T>& copy) const {
    for (size_t i = 0; i < kCopies; ++i)
      if (copy && _copies[i].serial != 0 && !_copies[i].copy.owner_before(copy) && !copy.owner_before(_copies[i].copy))
        return i;
    return kCopies;
  }

  void partsSince(uint64_t serial, std::vector<CGRect>& parts) const;

  CGRect _bounds = CGRectNull;
  uint64_t _serial = 0;
  std::array<CGRect, kKept> _writes{};  // write n at n % kKept
  // A group's parts at its write's index (empty for a plain write).
  std::array<std::vector<CGRect>, kKept> _parts{};
  bool _grouping = false;
  std::array<Copy, kCopies> _copies{};
  size_t _nextCopy = 0;
};
