#pragma once
// The panel of the smooth and sketchy tools (one class: they differ only in
// their settings object): size, opacity and fall-off sliders with their
// value labels, and whether smoothing reaches across strokes.
#include <memory>
#include <string>

#include "brushes/settings/SmoothingSettingsBase.h"
#include "toolsettings/SimpleToolPanel.h"

class SmoothingSettingsPanel : public SimpleToolPanel {
 public:
  explicit SmoothingSettingsPanel(std::shared_ptr<SmoothingSettingsBase> settings);
  std::string className() const override {
    return smoothing_->tool() == 8 ? "BrushSketchySettings" : "BrushSmoothSettings";
  }

  const std::shared_ptr<SmoothingSettingsBase>& smoothing() const { return smoothing_; }
  // Outlets, once the view has loaded.
  const SliderRow& sizeRow() const { return size_; }
  const SliderRow& opacityRow() const { return opacity_; }
  const SliderRow& fallOffRow() const { return fallOff_; }
  const SwitchRow& interStrokeRow() const { return interStroke_; }

  void updateLabels() override;
  void updateControls() override;
  // Control actions.
  void sizeChanged();
  void opacityChanged();
  void fallOffChanged();
  void interStrokeChanged();

 protected:
  void buildRows() override;

 private:
  std::shared_ptr<SmoothingSettingsBase> smoothing_;
  SliderRow size_, opacity_, fallOff_;
  SwitchRow interStroke_;
};
