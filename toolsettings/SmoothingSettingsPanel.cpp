#include "toolsettings/SmoothingSettingsPanel.h"

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UISwitch.h"

SmoothingSettingsPanel::SmoothingSettingsPanel(std::shared_ptr<SmoothingSettingsBase> settings)
    : SimpleToolPanel(settings, true), smoothing_(std::move(settings)) {}

void SmoothingSettingsPanel::buildRows() {
  using Self = SmoothingSettingsPanel;
  auto action = [](void (Self::*f)()) { return static_cast<void (SimpleToolPanel::*)()>(f); };
  size_ = addSliderRow("Size", UISlider::make(), smoothing_->sizeMin(), smoothing_->sizeMax(),
                       action(&Self::sizeChanged));
  opacity_ = addSliderRow("Opacity", UISlider::make(), 0, 1, action(&Self::opacityChanged));
  fallOff_ = addSliderRow("Fall off", UISlider::make(), 0, 1, action(&Self::fallOffChanged));
  interStroke_ = addSwitchRow("Smooth across strokes", action(&Self::interStrokeChanged));
  setSizeTextLabel(size_.caption);
  setOpacityTextLabel(opacity_.caption);
}

void SmoothingSettingsPanel::updateLabels() {
  if (!size_.value) return;
  setValueTitle(*size_.value, tenths(smoothing_->size()));
  setValueTitle(*opacity_.value, percent(smoothing_->opacity()));
  setValueTitle(*fallOff_.value, percent(smoothing_->fallOff()));
}

void SmoothingSettingsPanel::updateControls() {
  if (!size_.slider) return;
  moveSlider(*size_.slider, smoothing_->size());
  moveSlider(*opacity_.slider, smoothing_->opacity());
  moveSlider(*fallOff_.slider, smoothing_->fallOff());
  interStroke_.control->setOn(smoothing_->interStroke());
}

void SmoothingSettingsPanel::sizeChanged() {
  smoothing_->setSize(size_.slider->value());
  redrawPreview();
  updateLabels();
}

void SmoothingSettingsPanel::opacityChanged() {
  smoothing_->setOpacity(opacity_.slider->value());
  redrawPreview();
  updateLabels();
}

void SmoothingSettingsPanel::fallOffChanged() {
  smoothing_->setFallOff(fallOff_.slider->value());
  redrawPreview();
  updateLabels();
}

void SmoothingSettingsPanel::interStrokeChanged() { smoothing_->setInterStroke(interStroke_.control->isOn()); }
