#pragma once
// The fill tool's panel: opacity and threshold sliders with their value
// labels and whether the fill considers all layers; no size, no preview.
#include <memory>
#include <string>

#include "brushes/settings/BrushFillSettings.h"
#include "toolsettings/SimpleToolPanel.h"

class BrushFillSettingsPanel : public SimpleToolPanel {
 public:
  explicit BrushFillSettingsPanel(std::shared_ptr<BrushFillSettings> settings);
  std::string className() const override { return "BrushFillSettings"; }

  const std::shared_ptr<BrushFillSettings>& fill() const { return fill_; }
  const SliderRow& opacityRow() const { return opacity_; }
  const SliderRow& thresholdRow() const { return threshold_; }
  const SwitchRow& allLayersRow() const { return allLayers_; }

  void updateLabels() override;
  void updateControls() override;
  void opacityChanged();
  void thresholdChanged();
  void allLayersChanged();

 protected:
  void buildRows() override;

 private:
  std::shared_ptr<BrushFillSettings> fill_;
  SliderRow opacity_, threshold_;
  SwitchRow allLayers_;
};
