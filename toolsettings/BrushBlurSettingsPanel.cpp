/*
 * Builds the blur tool's rows and carries values both ways between their controls and the shared
 * settings object. A moved control runs its handler, which stores the value, redraws the preview
 * and, for sliders, reads the labels back from the settings. updateControls goes the other way,
 * from settings to controls. The handlers need the rows that buildRows makes.
 */
#include "toolsettings/BrushBlurSettingsPanel.h"

#include "panels/IMSuperSlider.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UISwitch.h"

BrushBlurSettingsPanel::BrushBlurSettingsPanel(std::shared_ptr<BrushBlurSettings> settings)
    : SimpleToolPanel(settings, true), blur_(std::move(settings)) {}

void BrushBlurSettingsPanel::buildRows() {
  using Self = BrushBlurSettingsPanel;
  // The row helpers take pointers to SimpleToolPanel methods. The cast down to that type is valid
  // because they are called on this same panel.
  auto action = [](void (Self::*f)()) { return static_cast<void (SimpleToolPanel::*)()>(f); };
  auto sizeSlider = IMSuperSlider::make();
  sizeSlider->setExponent(kSizeExponent);
  size_ = addSliderRow("Size", sizeSlider, blur_->sizeMin(), blur_->sizeMax(), action(&Self::sizeChanged));
  opacity_ = addSliderRow("Opacity", UISlider::make(), 0, 1, action(&Self::opacityChanged));
  strength_ = addSliderRow("Strength", IMSuperSlider::make(), 0, 1, action(&Self::strengthChanged));
  motion_ = addSwitchRow("Motion", action(&Self::motionChanged));
  setSizeTextLabel(size_.caption);
  setOpacityTextLabel(opacity_.caption);
}

void BrushBlurSettingsPanel::updateLabels() {
  // The size row stands for all of them: before buildRows has run its label is null, and so are
  // the others.
  if (!size_.value) return;
  setValueTitle(*size_.value, tenths(blur_->size()));
  setValueTitle(*opacity_.value, percent(blur_->opacity()));
  setValueTitle(*strength_.value, percent(blur_->strength()));
}

void BrushBlurSettingsPanel::updateControls() {
  if (!size_.slider) return;
  moveSlider(*size_.slider, blur_->size());
  moveSlider(*opacity_.slider, blur_->opacity());
  moveSlider(*strength_.slider, blur_->strength());
  motion_.control->setOn(blur_->motion());
}

// The settings object tells its delegate (the blur brush) of the new size.
void BrushBlurSettingsPanel::sizeChanged() {
  blur_->setSize(size_.slider->value());
  redrawPreview();
  updateLabels();
}

void BrushBlurSettingsPanel::opacityChanged() {
  blur_->setOpacity(opacity_.slider->value());
  redrawPreview();
  updateLabels();
}

void BrushBlurSettingsPanel::strengthChanged() {
  blur_->setStrength(strength_.slider->value());
  redrawPreview();
  updateLabels();
}

void BrushBlurSettingsPanel::motionChanged() {
  blur_->setMotion(motion_.control->isOn());
  redrawPreview();
}
