#pragma once
// The pixel tool's panel: a size control of nine segments (1 to 128 in
// powers of two, then "custom", which asks for any size), opacity, inset
// and 3D sliders, five shapes, and whether pressure sets opacity and
// inset. The 3D row is live only for the square shape.
#include <memory>
#include <optional>
#include <string>

#include "brushes/settings/BrushPixelsSettings.h"
#include "toolsettings/SimpleToolPanel.h"

class UISegmentedControl;
class UITapGestureRecognizer;
class UIGestureRecognizer;

class BrushPixelsSettingsPanel : public SimpleToolPanel {
 public:
  static constexpr long kCustomSegment = 8;
  static constexpr float kLargestCustomSize = 4096;

  explicit BrushPixelsSettingsPanel(std::shared_ptr<BrushPixelsSettings> settings);
  std::string className() const override { return "BrushPixelsSettings"; }

  const std::shared_ptr<BrushPixelsSettings>& pixels() const { return pixels_; }
  const std::shared_ptr<UISegmentedControl>& sizeSegments() const { return sizeSegments_; }
  const std::shared_ptr<UISegmentedControl>& shapeSegments() const { return shapeSegments_; }
  const std::shared_ptr<UIButton>& shapeLabel() const { return shapeLabel_; }
  const SliderRow& opacityRow() const { return opacity_; }
  const SliderRow& insetRow() const { return inset_; }
  const SliderRow& threedRow() const { return threed_; }
  const std::shared_ptr<UIButton>& threedLabelLeft() const { return threed_.caption; }
  const SwitchRow& pressureOpacityRow() const { return pressureOpacity_; }
  const SwitchRow& pressureInsetRow() const { return pressureInset_; }

  // The segment showing a size: 0..7 for 1, 2, 4 ... 128, else custom.
  static long segmentForSize(float size);
  // The size a custom answer gives: none for text that is no number or
  // is 0; a negative number gives 1, one above 4096 gives 4096.
  static std::optional<float> customSize(const std::string& text);

  void updateLabels() override;
  void updateControls() override;
  // Control actions.
  void sizeChanged();
  void sizeTapped(UIGestureRecognizer& recognizer);
  void opacityChanged();
  void insetChanged();
  void threedChanged();
  void shapeChanged();
  void pressureOpacityChanged();
  void pressureInsetChanged();

 protected:
  void buildRows() override;

 private:
  void promptForCustomSize();
  std::shared_ptr<UISegmentedControl> segments(std::initializer_list<const char*> titles, void (SimpleToolPanel::*f)());

  std::shared_ptr<BrushPixelsSettings> pixels_;
  std::shared_ptr<UISegmentedControl> sizeSegments_, shapeSegments_;
  std::shared_ptr<UIButton> shapeLabel_;
  SliderRow opacity_, inset_, threed_;
  SwitchRow pressureOpacity_, pressureInset_;
};
