#include "colorlayers/ColorSampleView.h"

#include "canvas/SketchViewHost.h"
#include "colorlayers/ColorHelpers.h"
#include "platform/cg/cg_context.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"

namespace {

CGRect circle(CGPoint centre, CGFloat radius) {
  return CGRectMake(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
}

}  // namespace

ColorSampleView::ColorSampleView(CGRect frame) : UIView(frame), color_(UIColor::whiteColor()) {
  setUserInteractionEnabled(false);
  setOpaque(false);
  setBackgroundColor(UIColor::clearColor());
  layer()->setShouldRasterize(true);
}

void ColorSampleView::connectCanvas() {
  SketchViewHost::makeColorLoupe() = [](CGRect frame) -> std::shared_ptr<UIView> {
    return std::make_shared<ColorSampleView>(frame);
  };
}

void ColorSampleView::setColor(std::shared_ptr<UIColor> color) {
  color_ = std::move(color);
  setNeedsDisplay();
}

void ColorSampleView::drawRect(CGRect) {
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c || !color_) return;
  const CGFloat rho = bounds().size.width / 2;
  const CGPoint centre = CGPointMake(bounds().size.width / 2, bounds().size.height / 2);
  const CGRect outer = circle(centre, rho - 1), inner = circle(centre, rho * 3 / 4);
  CGContextSetFillColorWithColor(c, color_opaque(*color_)->CGColor());
  CGContextAddEllipseInRect(c, outer);
  CGContextAddEllipseInRect(c, inner);
  CGContextEOFillPath(c);
  CGContextSetLineWidth(c, 1);
  CGContextSetStrokeColorWithColor(c, UIColor::colorWithRed(1, 1, 1, 0.75)->CGColor());
  CGContextStrokeEllipseInRect(c, outer);
  CGContextSetStrokeColorWithColor(c, UIColor::colorWithRed(0, 0, 0, 0.75)->CGColor());
  CGContextStrokeEllipseInRect(c, inner);
}
