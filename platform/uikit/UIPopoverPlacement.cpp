#include "platform/uikit/UIPopoverPlacement.h"

#include <algorithm>

namespace {
enum : unsigned { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };

// Places the content for `direction`; false when it does not fit.
bool place(unsigned direction, CGSize size, CGRect anchor, CGRect area, CGFloat h, CGRect& frame) {
  auto clampX = [&](CGFloat x) {
    return std::clamp(x, CGRectGetMinX(area), std::max(CGRectGetMinX(area), CGRectGetMaxX(area) - size.width));
  };
  auto clampY = [&](CGFloat y) {
    return std::clamp(y, CGRectGetMinY(area), std::max(CGRectGetMinY(area), CGRectGetMaxY(area) - size.height));
  };
  CGFloat room = 0;
  switch (direction) {
    case kUp:
      room = CGRectGetMaxY(area) - CGRectGetMaxY(anchor) - h;
      frame = CGRectMake(clampX(CGRectGetMidX(anchor) - size.width / 2), CGRectGetMaxY(anchor) + h, size.width,
                         std::min(size.height, room));
      return room >= size.height;
    case kDown:
      room = CGRectGetMinY(anchor) - h - CGRectGetMinY(area);
      frame.size = {size.width, std::min(size.height, room)};
      frame.origin = {clampX(CGRectGetMidX(anchor) - size.width / 2), CGRectGetMinY(anchor) - h - frame.size.height};
      return room >= size.height;
    case kLeft:
      room = CGRectGetMaxX(area) - CGRectGetMaxX(anchor) - h;
      frame = CGRectMake(CGRectGetMaxX(anchor) + h, clampY(CGRectGetMidY(anchor) - size.height / 2),
                         std::min(size.width, room), size.height);
      return room >= size.width;
    case kRight:
      room = CGRectGetMinX(anchor) - h - CGRectGetMinX(area);
      frame.size = {std::min(size.width, room), size.height};
      frame.origin = {CGRectGetMinX(anchor) - h - frame.size.width, clampY(CGRectGetMidY(anchor) - size.height / 2)};
      return room >= size.width;
    default: return false;
  }
}
}  // namespace

UIPopoverPlacement UIPopoverPlacement::choose(unsigned permitted, CGSize size, CGRect anchor, CGRect area,
                                              CGFloat arrowHeight, CGFloat clearance) {
  UIPopoverPlacement out;
  CGFloat bestArea = -1;
  for (unsigned d : {kUp, kDown, kLeft, kRight}) {
    if (!(permitted & d)) continue;
    CGRect frame = CGRectZero;
    bool fits = place(d, size, anchor, area, arrowHeight, frame);
    CGFloat a = std::max<CGFloat>(frame.size.width, 0) * std::max<CGFloat>(frame.size.height, 0);
    if (fits || a > bestArea) {
      bestArea = a;
      out.frame = frame;
      out.direction = d;
    }
    if (fits) break;
  }
  CGRect f = out.frame;
  switch (out.direction) {
    case kUp: out.tip = {CGRectGetMidX(anchor), CGRectGetMaxY(anchor)}; break;
    case kDown: out.tip = {CGRectGetMidX(anchor), CGRectGetMinY(anchor)}; break;
    case kLeft: out.tip = {CGRectGetMaxX(anchor), CGRectGetMidY(anchor)}; break;
    case kRight: out.tip = {CGRectGetMinX(anchor), CGRectGetMidY(anchor)}; break;
    default: return out;
  }
  if (out.direction == kUp || out.direction == kDown)
    out.tip.x = std::clamp(out.tip.x, CGRectGetMinX(f) + clearance,
                           std::max(CGRectGetMinX(f) + clearance, CGRectGetMaxX(f) - clearance));
  else
    out.tip.y = std::clamp(out.tip.y, CGRectGetMinY(f) + clearance,
                           std::max(CGRectGetMinY(f) + clearance, CGRectGetMaxY(f) - clearance));
  return out;
}
