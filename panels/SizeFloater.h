#pragma once
// The floating brush size and opacity control along the bottom of a
// drawing screen: two sliders that set the current brush settings' size
// and opacity (the settings then announce the change). It shows the
// current settings' values when made and whenever it is refitted.
//
//   auto floater = SizeFloater::make();
//   screen->view()->addSubview(floater);
//   floater->resize();                 // full width, at the bottom
#include <memory>

#include "platform/uikit/UIView.h"

class UISlider;

class SizeFloater : public UIView {
 public:
  static constexpr CGFloat kHeight = 44;
  static constexpr CGFloat kMargin = 12;

  SizeFloater();
  static std::shared_ptr<SizeFloater> make();
  std::string className() const override { return "SizeFloater"; }

  // Refits the floater to the full width of the bottom of its superview.
  void resize();
  // Shows the current brush settings' size range, size and opacity.
  void refresh();

  const std::shared_ptr<UISlider>& sizeSlider() const { return sizeSlider_; }
  const std::shared_ptr<UISlider>& opacitySlider() const { return opacitySlider_; }
  void layoutSubviews() override;

 private:
  void wire();

  std::shared_ptr<UISlider> sizeSlider_;
  std::shared_ptr<UISlider> opacitySlider_;
};
