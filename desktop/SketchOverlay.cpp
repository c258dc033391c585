#include "desktop/SketchOverlay.h"

#include "platform/cg/cg_context.h"
#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIGraphics.h"

SketchOverlay::SketchOverlay(CGRect frame) : UIView(frame) {
  setOpaque(false);
  setHidden(true);
  setUserInteractionEnabled(false);
  layer()->setShouldRasterize(false);
}

void SketchOverlay::setSelection(const CGPathRef& path) {
  selection_ = path;
  setNeedsDisplay();
  updateHidden();
}

void SketchOverlay::setPath(const CGPathRef& path) {
  path_ = path;
  setNeedsDisplay();
  updateHidden();
}

void SketchOverlay::updateHidden() {
  const bool empty = !path_ && !selection_;
  setHidden(empty);
  layer()->setShouldRasterize(!empty);
  if (selection_ && !antsAnimating_) onAntTimer();
}

void SketchOverlay::onAntTimer() {
  if (!selection_) {
    antsAnimating_ = false;
    return;
  }
  antsAnimating_ = true;
  antPhase_ = (antPhase_ + 1) % kAntPhases;
  // Only the outline crawls: the rest of the view stays as drawn.
  setNeedsDisplayInRect(CGRectInset(CGPathGetBoundingBox(selection_), -2, -2));
  std::weak_ptr<UIView> weak = sharedView();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(kAntSeconds * NSEC_PER_SEC)), dispatch_get_main_queue(),
                 [weak] {
                   if (auto view = weak.lock()) static_cast<SketchOverlay&>(*view).onAntTimer();
                 });
}

// The shape preview: round-capped 8-point dashes, a wide light line under
// a thin dark one. The selection: aliased 4-point dashes, white then black
// half a period on, so the two colours alternate and crawl with the phase.
void SketchOverlay::drawRect(CGRect /*rect*/) {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c || (!path_ && !selection_)) return;
  CGContextSaveGState(c);
  if (path_) {
    const CGFloat dash[2] = {8, 8};
    CGContextSetLineCap(c, kCGLineCapRound);
    CGContextSetLineDash(c, 0, dash, 2);
    const struct { CGFloat grey, width; } strokes[] = {{1, 3}, {0, 1}};
    for (const auto& s : strokes) {
      CGContextSetRGBStrokeColor(c, s.grey, s.grey, s.grey, 0.75);
      CGContextSetLineWidth(c, s.width);
      CGContextAddPath(c, path_);
      CGContextStrokePath(c);
    }
  }
  if (selection_) {
    const CGFloat dash[2] = {4, 4};
    CGContextSetShouldAntialias(c, false);
    CGContextSetLineCap(c, kCGLineCapButt);
    CGContextSetLineWidth(c, 1);
    const struct { CGFloat grey, phase; } strokes[] = {{1, CGFloat(antPhase_)}, {0, CGFloat(4 + antPhase_)}};
    for (const auto& s : strokes) {
      CGContextSetLineDash(c, s.phase, dash, 2);
      CGContextSetRGBStrokeColor(c, s.grey, s.grey, s.grey, 1);
      CGContextAddPath(c, selection_);
      CGContextStrokePath(c);
    }
  }
  CGContextRestoreGState(c);
}
