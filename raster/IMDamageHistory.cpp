#include "raster/IMDamageHistory.h"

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

void IMDamageHistory::forgetCopies() {
  for (Copy& c : _copies) c = Copy{};
}
