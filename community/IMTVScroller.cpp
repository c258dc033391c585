// Both shadows come from shapes that lie (mostly) outside the view: only
// their shadows fall on it (drawing is clipped to the view). The notch is
// 32 points wide and 11 high.
#include "community/IMTVScroller.h"

#include "panels/IMStyle.h"
#include "platform/cg/cg_context.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"

void IMTVScroller::drawRect(CGRect) {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const CGFloat w = bounds().size.width, h = bounds().size.height;
  const CGColorRef shadow = CGColorCreateGenericRGB(0, 0, 0, 0.125);
  CGContextClipToRect(c, bounds());

  CGContextSaveGState(c);
  CGContextSetShadowWithColor(c, CGSizeMake(0, 5), 25, shadow);
  CGContextFillRect(c, CGRectMake(-50, -50, w + 100, 50));
  CGContextRestoreGState(c);

  const CGPoint below[] = {{-50, h - 1},    {w / 2 - 16, h - 1}, {w / 2, h - 12},  {w / 2 + 16, h - 1},
                           {w + 50, h - 1}, {w + 50, h + 50},    {-50, h + 50}};
  CGContextSaveGState(c);
  CGContextSetShadowWithColor(c, CGSizeMake(0, -5), 25, shadow);
  CGContextSetFillColorWithColor(c, IMStyle::color("$body-bg")->CGColor());
  CGContextAddLines(c, below, sizeof below / sizeof below[0]);
  CGContextClosePath(c);
  CGContextFillPath(c);
  CGContextRestoreGState(c);

  const CGPoint edge[] = {{0, h - 1}, {w / 2 - 16, h - 1}, {w / 2, h - 12}, {w / 2 + 16, h - 1}, {w, h - 1}};
  CGContextSaveGState(c);
  CGContextSetStrokeColorWithColor(c, IMStyle::color("$btn-default-color")->colorWithAlphaComponent(0.125)->CGColor());
  CGContextAddLines(c, edge, sizeof edge / sizeof edge[0]);
  CGContextStrokePath(c);
  CGContextRestoreGState(c);
}
