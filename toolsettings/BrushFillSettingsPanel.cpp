/*
 * Keeps a shared BrushFillSettings and the panel's three controls in step. A change made by hand
 * goes from the control into the settings and, for the sliders, from there into the percent label;
 * updateControls carries values the other way, from settings to controls. buildRows fills the row
 * structs that the other methods read, so the two refresh methods return early until it has run.
 */
#include "toolsettings/BrushFillSettingsPanel.h"

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UISwitch.h"

BrushFillSettingsPanel::BrushFillSettingsPanel(std::shared_ptr<BrushFillSettings> settings)
    : SimpleToolPanel(settings, false), fill_(std::move(settings)) {}

void BrushFillSettingsPanel::buildRows() {
  using Self = BrushFillSettingsPanel;
  // The cast to a base member pointer is valid because the action is called on this same panel,
  // which is a BrushFillSettingsPanel.
  auto action = [](void (Self::*f)()) { return static_cast<void (SimpleToolPanel::*)()>(f); };
  opacity_ = addSliderRow("Opacity", UISlider::make(), 0, 1, action(&Self::opacityChanged));
  threshold_ = addSliderRow("Threshold", UISlider::make(), 0, 1, action(&Self::thresholdChanged));
  allLayers_ = addSwitchRow("Consider all layers", action(&Self::allLayersChanged));
  setOpacityTextLabel(opacity_.caption);
  // The value labels shrink their text to fit their width.
  for (const SliderRow* row : {&opacity_, &threshold_}) row->value->titleLabel()->setAdjustsFontSizeToFitWidth(true);
}

void BrushFillSettingsPanel::updateLabels() {
  if (!opacity_.value) return;
  setValueTitle(*opacity_.value, percent(fill_->opacity()));
  setValueTitle(*threshold_.value, percent(fill_->threshold()));
}

void BrushFillSettingsPanel::updateControls() {
  if (!opacity_.slider) return;
  moveSlider(*opacity_.slider, fill_->opacity());
  moveSlider(*threshold_.slider, fill_->threshold());
  allLayers_.control->setOn(fill_->allLayers());
}

void BrushFillSettingsPanel::opacityChanged() {
  // The label is then filled from the settings, not the slider, so it shows the value the model
  // holds.
  fill_->setOpacity(opacity_.slider->value());
  updateLabels();
}

void BrushFillSettingsPanel::thresholdChanged() {
  fill_->setThreshold(threshold_.slider->value());
  updateLabels();
}

void BrushFillSettingsPanel::allLayersChanged() { fill_->setAllLayers(allLayers_.control->isOn()); }
