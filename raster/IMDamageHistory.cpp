#include "raster/IMDamageHistory.h"

namespace {

// The same object: weak pointers share its control block, which outlives
// the object as long as one of them does, so no later object can pose as it.
bool same_owner(const std::weak_ptr<const void>& a, const std::shared_ptr<const void>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

void IMDamageHistory::reset(CGSize size) {
  _bounds = CGRectMake(0, 0, size.width, size.height);
  ++_serial;  // nothing recorded before this serial: older copies see all
  _writes.fill(CGRectNull);
  _writes[_serial % kKept] = _bounds;
  forgetCopies();
}

void IMDamageHistory::add(CGRect rect) {
  ++_serial;
  _writes[_serial % kKept] = CGRectIntersection(CGRectIntegral(rect), _bounds);
}

CGRect IMDamageHistory::since(uint64_t serial) const {
  if (serial >= _serial) return CGRectNull;
  if (_serial - serial >= kKept) return _bounds;
  CGRect all = CGRectNull;
  for (uint64_t s = serial + 1; s <= _serial; ++s) all = CGRectUnion(all, _writes[s % kKept]);
  return CGRectIsEmpty(all) ? CGRectNull : all;
}

size_t IMDamageHistory::find(const std::shared_ptr<const void>& copy) const {
  for (size_t i = 0; i < kCopies; ++i)
    if (copy && _copies[i].serial != 0 && same_owner(_copies[i].copy, copy)) return i;
  return kCopies;
}

CGRect IMDamageHistory::staleFor(const std::shared_ptr<const void>& copy) const {
  const size_t i = find(copy);
  return i < kCopies ? since(_copies[i].serial) : _bounds;
}

void IMDamageHistory::markCurrent(const std::shared_ptr<const void>& copy) {
  if (!copy) return;
  size_t i = find(copy);
  if (i == kCopies) {
    i = _nextCopy;
    _nextCopy = (_nextCopy + 1) % kCopies;
    _copies[i].copy = copy;
  }
  _copies[i].serial = _serial;
}

void IMDamageHistory::forgetCopies() {
  for (Copy& c : _copies) c = Copy{};
}
