#include "raster/IMDamageHistory.h"

#include "platform/base/im_assert.h"

void IMDamageHistory::reset(CGSize size) {
  _bounds = CGRectMake(0, 0, size.width, size.height);
  ++_serial;  // nothing recorded before this serial: older copies see all
  _writes.fill(CGRectNull);
  for (std::vector<CGRect>& p : _parts) p.clear();
  _grouping = false;
  _writes[_serial % kKept] = _bounds;
  forgetCopies();
}

void IMDamageHistory::add(CGRect rect) {
  const CGRect r = CGRectIntersection(CGRectIntegral(rect), _bounds);
  if (_grouping) {
    const size_t at = _serial % kKept;
    _writes[at] = CGRectUnion(_writes[at], r);
    if (!CGRectIsNull(r) && !CGRectIsEmpty(r)) _parts[at].push_back(r);
    return;
  }
  ++_serial;
  _writes[_serial % kKept] = r;
  _parts[_serial % kKept].clear();
}

void IMDamageHistory::beginGroup() {
  IM_ASSERT(!_grouping);
  ++_serial;
  _writes[_serial % kKept] = CGRectNull;
  _parts[_serial % kKept].clear();
  _grouping = true;
}

void IMDamageHistory::endGroup() {
  IM_ASSERT(_grouping);
  _grouping = false;
  // One part is its own bounds.
  std::vector<CGRect>& parts = _parts[_serial % kKept];
  if (parts.size() == 1) parts.clear();
}

CGRect IMDamageHistory::since(uint64_t serial) const {
  if (serial >= _serial) return CGRectNull;
  if (_serial - serial >= kKept) return _bounds;
  CGRect all = CGRectNull;
  for (uint64_t s = serial + 1; s <= _serial; ++s) all = CGRectUnion(all, _writes[s % kKept]);
  return CGRectIsEmpty(all) ? CGRectNull : all;
}

void IMDamageHistory::partsSince(uint64_t serial, std::vector<CGRect>& parts) const {
  parts.clear();
  if (serial >= _serial) return;
  if (serial == 0 || _serial - serial >= kKept) {
    parts.push_back(_bounds);
    return;
  }
  CGRect plain = CGRectNull;
  for (uint64_t s = serial + 1; s <= _serial; ++s) {
    const std::vector<CGRect>& group = _parts[s % kKept];
    if (group.empty()) {
      plain = CGRectUnion(plain, _writes[s % kKept]);
    } else {
      parts.insert(parts.end(), group.begin(), group.end());
    }
  }
  if (!CGRectIsNull(plain) && !CGRectIsEmpty(plain)) parts.insert(parts.begin(), plain);
}

void IMDamageHistory::forgetCopies() {
  for (Copy& c : _copies) c = Copy{};
}
