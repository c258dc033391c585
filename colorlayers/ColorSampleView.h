#pragma once
// The eyedropper loupe: a ring in the sampled colour, outlined white
// outside and black inside, shown while a colour is sampled from the
// canvas or a reference image. Not interactive, transparent, rasterised.
//
//   auto loupe = std::make_shared<ColorSampleView>(CGRectMake(0, 0, 128, 128));
//   loupe->setColor(UIColor::colorWithRed(1, 0, 0, 1));   // redraws
//   ColorSampleView::connectCanvas();   // once, at launch: the canvas's loupe
#include <memory>

#include "canvas/SketchColorLoupe.h"
#include "platform/uikit/UIView.h"

class UIColor;

class ColorSampleView : public UIView, public SketchColorLoupe {
 public:
  explicit ColorSampleView(CGRect frame);
  std::string className() const override { return "ColorSampleView"; }
  // Makes the canvas show this view while it picks colours.
  static void connectCanvas();

  const std::shared_ptr<UIColor>& color() const { return color_; }
  void setColor(std::shared_ptr<UIColor> color) override;
  // The ring between radius w/2 - 1 and 3w/8 (even-odd), then the outer
  // circle in white and the inner one in black, both at alpha 0.75.
  void drawRect(CGRect rect) override;
  bool drawsContent() const override { return true; }

 private:
  std::shared_ptr<UIColor> color_;
};
