#include "desktop/SketchOverlay.h"

#include "platform/cg/cg_context.h"
#include "platform/uikit/UIGraphics.h"

SketchOverlay::SketchOverlay(CGRect frame) : UIView(frame) { setUserInteractionEnabled(false); }

void SketchOverlay::setSelection(const CGPathRef& path) {
  selection_ = path;
  setNeedsDisplay();
}

void SketchOverlay::setPath(const CGPathRef& path) {
  path_ = path;
  setNeedsDisplay();
}

void SketchOverlay::drawRect(CGRect /*rect*/) {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  CGContextSaveGState(c);
  CGContextSetLineWidth(c, 1);
  if (selection_) {
    CGContextSetRGBStrokeColor(c, 0, 0, 0, 1);
    CGContextAddPath(c, selection_);
    CGContextStrokePath(c);
    const CGFloat dash[2] = {4, 4};
    CGContextSetLineDash(c, 0, dash, 2);
    CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
    CGContextAddPath(c, selection_);
    CGContextStrokePath(c);
    CGContextSetLineDash(c, 0, nullptr, 0);
  }
  if (path_) {
    CGContextSetRGBStrokeColor(c, 0.1, 0.1, 0.1, 0.8);
    CGContextAddPath(c, path_);
    CGContextStrokePath(c);
  }
  CGContextRestoreGState(c);
}
