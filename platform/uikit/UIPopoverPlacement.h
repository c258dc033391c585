#pragma once
// Where a popover goes: for a content size, an anchor and the area it must
// stay in, the first permitted arrow direction (up, down, left, right)
// whose side has room, else the roomiest with the content shrunk; the
// arrow's tip sits on the anchor's facing edge, kept clear of the corners.
#include "platform/uikit/UIGeometry.h"

struct UIPopoverPlacement {
  CGRect frame = CGRectZero;
  unsigned direction = ~0u;  // a UIPopoverArrowDirection bit; ~0 when none was permitted
  CGPoint tip{0, 0};

  static UIPopoverPlacement choose(unsigned permitted, CGSize size, CGRect anchor, CGRect area, CGFloat arrowHeight,
                                   CGFloat cornerClearance);
};
