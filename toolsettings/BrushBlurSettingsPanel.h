#pragma once
// The blur tool's panel: size (an exponent slider up to the settings'
// largest size, read and written as its plain value), opacity and strength
// sliders with their value labels, and motion blur.
#include <memory>
#include <string>

#include "brushes/settings/BrushBlurSettings.h"
#include "toolsettings/SimpleToolPanel.h"

class BrushBlurSettingsPanel : public SimpleToolPanel {
 public:
  static constexpr double kSizeExponent = 2.2;

  explicit BrushBlurSettingsPanel(std::shared_ptr<BrushBlurSettings> settings);
  std::string className() const override { return "BrushBlurSettings"; }

  const std::shared_ptr<BrushBlurSettings>& blur() const { return blur_; }
  const SliderRow& sizeRow() const { return size_; }
  const SliderRow& opacityRow() const { return opacity_; }
  const SliderRow& strengthRow() const { return strength_; }
  const SwitchRow& motionRow() const { return motion_; }

  void updateLabels() override;
  void updateControls() override;
  void sizeChanged();
  void opacityChanged();
  void strengthChanged();
  void motionChanged();

 protected:
  void buildRows() override;

 private:
  std::shared_ptr<BrushBlurSettings> blur_;
  SliderRow size_, opacity_, strength_;
  SwitchRow motion_;
};
