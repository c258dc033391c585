// Both halves are drawn opaque whatever the colours' alpha; the highlight
// of a touch is a soft white added on top.
#include "colorlayers/ColorPanelPrevNext.h"

#include "colorlayers/ColorCircleButton.h"
#include "colorlayers/ColorHelpers.h"
#include "platform/cg/cg_context.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UITouch.h"

ColorPanelPrevNext::ColorPanelPrevNext(CGRect frame)
    : UIView(frame), prev_(UIColor::blackColor()), next_(UIColor::blackColor()) {
  setOpaque(false);
  setBackgroundColor(UIColor::clearColor());
}

CGFloat ColorPanelPrevNext::radius() const { return CGRectInset(bounds(), 5, 5).size.width / 2; }

void ColorPanelPrevNext::setPrev(std::shared_ptr<UIColor> color) {
  prev_ = std::move(color);
  const CGRect b = CGRectInset(bounds(), 5, 5);
  setNeedsDisplayInRect(CGRectMake(b.origin.x - 2, b.origin.y - 2, b.size.width / 2 + 4, b.size.height + 4));
}

void ColorPanelPrevNext::setNext(std::shared_ptr<UIColor> color) {
  next_ = std::move(color);
  const CGRect b = CGRectInset(bounds(), 5, 5);
  setNeedsDisplayInRect(CGRectMake(CGRectGetMidX(b) - 2, b.origin.y - 2, b.size.width / 2 + 4, b.size.height + 4));
}

void ColorPanelPrevNext::drawRect(CGRect) {
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const CGFloat rho = radius();
  const CGPoint centre = CGPointMake(CGRectGetMidX(bounds()), CGRectGetMidY(bounds()));
  // Left half: from the bottom through the left to the top; right half the rest.
  CGContextSetFillColorWithColor(c, color_opaque(*prev_)->CGColor());
  CGContextMoveToPoint(c, centre.x, centre.y);
  CGContextAddArc(c, centre.x, centre.y, rho, M_PI / 2, 3 * M_PI / 2, 0);
  CGContextClosePath(c);
  CGContextFillPath(c);
  CGContextSetFillColorWithColor(c, color_opaque(*next_)->CGColor());
  CGContextMoveToPoint(c, centre.x, centre.y);
  CGContextAddArc(c, centre.x, centre.y, rho, -M_PI / 2, M_PI / 2, 0);
  CGContextClosePath(c);
  CGContextFillPath(c);
  color_circle_outline(c, centre, rho);
  if (touchInside_) color_radial_highlight(c, centre, rho, 0.25, kCGBlendModePlusLighter);
}

bool ColorPanelPrevNext::inside(const UITouchSet& touches) {
  return !touches.empty() && color_circle_contains(bounds(), radius(), touches.front()->locationInView(sharedView()));
}

void ColorPanelPrevNext::setTouchInside(bool inside) {
  if (inside == touchInside_) return;
  touchInside_ = inside;
  setNeedsDisplay();
}

void ColorPanelPrevNext::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  setTouchInside(inside(touches));
}

void ColorPanelPrevNext::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  setTouchInside(inside(touches));
}

void ColorPanelPrevNext::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  const bool hit = inside(touches);
  setTouchInside(false);
  if (!hit) return;
  setNext(prev_);
  if (changeBlock_) changeBlock_(prev_);
}

void ColorPanelPrevNext::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) { setTouchInside(false); }
