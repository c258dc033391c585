#include "desktop/IMDebugOverlay.h"

#include "platform/cg/cg_context.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"

namespace {

std::weak_ptr<IMDebugOverlay>& shared_overlay() {
  static std::weak_ptr<IMDebugOverlay> overlay;
  return overlay;
}

}  // namespace

std::shared_ptr<IMDebugOverlay> IMDebugOverlay::make(CGRect frame) {
  auto overlay = std::make_shared<IMDebugOverlay>(frame);
  shared_overlay() = overlay;
  return overlay;
}

IMDebugOverlay::IMDebugOverlay(CGRect frame) : UIView(frame) {
  setBackgroundColor(nullptr);
  setOpaque(false);
}

std::shared_ptr<IMDebugOverlay> IMDebugOverlay::shared() { return shared_overlay().lock(); }

void IMDebugOverlay::addRect(CGRect rect, std::shared_ptr<UIColor> color) {
  if (rects_.size() < kMaxRects) rects_.push_back({rect, std::move(color)});
  setNeedsDisplay();
}

void IMDebugOverlay::clear() {
  rects_.clear();
  setNeedsDisplay();
}

void IMDebugOverlay::drawRect(CGRect /*rect*/) {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  CGContextSaveGState(c);
  for (const Entry& entry : rects_) {
    if (entry.color) CGContextSetStrokeColorWithColor(c, entry.color->CGColor());
    CGContextStrokeRect(c, entry.rect);
  }
  CGContextRestoreGState(c);
}
