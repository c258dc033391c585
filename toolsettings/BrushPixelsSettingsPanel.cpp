/*
 * Shows a pixel brush's settings as rows of controls and writes the user's changes back to them.
 * buildRows makes the controls and ties the segments, sliders and switches to methods here, which
 * store the new value and ask for a new preview. updateControls goes the other way, from the
 * settings to the controls, and updateLabels refreshes the percentages. A size outside the eight
 * fixed ones comes from a text prompt, whose answer customSize reads and limits. The base class
 * holds the same settings object, so both work on the same values.
 */
#include "toolsettings/BrushPixelsSettingsPanel.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "panels/IMAlertController.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

// The index is the segment's index, and there must be exactly kCustomSegment entries, since
// segmentForSize and sizeChanged index up to that bound. A float holds powers of two exactly,
// which is why segmentForSize can compare with ==.
constexpr float kSegmentSizes[] = {1, 2, 4, 8, 16, 32, 64, 128};

}  // namespace

// The base is initialised before pixels_, so it copies the pointer while settings still holds it;
// the move comes last.
BrushPixelsSettingsPanel::BrushPixelsSettingsPanel(std::shared_ptr<BrushPixelsSettings> settings)
    : SimpleToolPanel(settings, true), pixels_(std::move(settings)) {}

// For example 16 gives segment 4, while 3 matches no entry and gives 8, the custom segment.
long BrushPixelsSettingsPanel::segmentForSize(float size) {
  for (long i = 0; i < kCustomSegment; ++i)
    if (kSegmentSizes[i] == size) return i;
  return kCustomSegment;
}

// The text is read as a number from its start, as a scanner would: leading
// space is skipped and anything after the number is ignored.
std::optional<float> BrushPixelsSettingsPanel::customSize(const std::string& text) {
  const char* begin = text.c_str();
  while (*begin && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  // strtod leaves end at begin when it finds no number. The last test is true only for NaN, which
  // strtod reads from "nan" and which would pass both range checks below. "12px" gives 12, "inf"
  // gives 4096, and "0.5" stays 0.5.
  if (end == begin || value == 0 || value != value) return std::nullopt;
  if (value < 0) return 1.0f;
  if (value > kLargestCustomSize) return kLargestCustomSize;
  return static_cast<float>(value);
}

std::shared_ptr<UISegmentedControl> BrushPixelsSettingsPanel::segments(std::initializer_list<const char*> titles,
                                                                       void (SimpleToolPanel::*f)()) {
  std::vector<std::string> items;
  for (const char* t : titles) items.push_back(NSLocalizedString(t, ""));
  auto control = std::make_shared<UISegmentedControl>(items);
  connect(*control, f);
  addRow(control);
  IMStyle::styleSegment(*control);
  return control;
}

void BrushPixelsSettingsPanel::buildRows() {
  using Self = BrushPixelsSettingsPanel;
  // SimpleToolPanel takes pointers to its own methods, so those of this class are cast to the base
  // type. Calling them is valid because the object is in fact a BrushPixelsSettingsPanel.
  auto action = [](void (Self::*f)()) { return static_cast<void (SimpleToolPanel::*)()>(f); };
  // The order of the titles must follow kSegmentSizes, with the custom segment last.
  sizeSegments_ = segments({"1", "2", "4", "8", "16", "32", "64", "128", "…"}, action(&Self::sizeChanged));
  std::weak_ptr<UIViewController> weak = sharedController();
  // A segmented control reports no value change when its selected segment is tapped again, so a
  // recognizer of its own catches that tap.
  auto tap = std::make_shared<UITapGestureRecognizer>(nullptr, [weak](UIGestureRecognizer& recognizer) {
    if (auto self = std::static_pointer_cast<Self>(weak.lock())) self->sizeTapped(recognizer);
  });
  // The control must still get its touches, or the recognizer would keep it from changing
  // segments.
  tap->setCancelsTouchesInView(false);
  sizeSegments_->addGestureRecognizer(tap);
  opacity_ = addSliderRow("Opacity", UISlider::make(), 0, 1, action(&Self::opacityChanged));
  inset_ = addSliderRow("Inset", UISlider::make(), 0, 1, action(&Self::insetChanged));
  threed_ = addSliderRow("3D", UISlider::make(), 0, 1, action(&Self::threedChanged));
  shapeLabel_ = UIButton::buttonWithType(UIButtonTypeCustom);
  shapeLabel_->setTitle(NSLocalizedString("Shape", ""), UIControlStateNormal);
  addRow(shapeLabel_);
  shapeSegments_ = segments({"Square", "Round", "Diamond", "Cross", "Dither"}, action(&Self::shapeChanged));
  pressureOpacity_ = addSwitchRow("Pressure opacity", action(&Self::pressureOpacityChanged));
  pressureInset_ = addSwitchRow("Pressure inset", action(&Self::pressureInsetChanged));
  setOpacityTextLabel(opacity_.caption);
}

// The 3D row is live only while the shape is the square.
void BrushPixelsSettingsPanel::updateLabels() {
  // Before buildRows has run there are no rows to fill.
  if (!opacity_.value) return;
  setValueTitle(*opacity_.value, percent(pixels_->opacity()));
  setValueTitle(*inset_.value, percent(pixels_->inset()));
  setValueTitle(*threed_.value, percent(pixels_->threed()));
  const bool square = pixels_->shape() == 0;
  threed_.slider->setEnabled(square);
  threed_.value->setEnabled(square);
  threed_.caption->setEnabled(square);
}

void BrushPixelsSettingsPanel::updateControls() {
  if (!sizeSegments_) return;
  sizeSegments_->setSelectedSegmentIndex(segmentForSize(pixels_->size()));
  const int shape = pixels_->shape();
  // A shape outside 1 to 4 shows as the first segment; the stored setting is not changed by this.
  shapeSegments_->setSelectedSegmentIndex(shape >= 1 && shape <= 4 ? shape : 0);
  moveSlider(*opacity_.slider, pixels_->opacity());
  moveSlider(*inset_.slider, pixels_->inset());
  moveSlider(*threed_.slider, pixels_->threed());
  pressureOpacity_.control->setOn(pixels_->pressureOpacity());
  pressureInset_.control->setOn(pixels_->pressureInset());
}

void BrushPixelsSettingsPanel::sizeChanged() {
  const long segment = sizeSegments_->selectedSegmentIndex();
  // Choosing custom stores nothing yet; the size changes only when the prompt gives a usable
  // answer.
  if (segment == kCustomSegment) return promptForCustomSize();
  // With no segment selected the index is -1, which must not reach the table.
  if (segment < 0 || segment > kCustomSegment) return;
  pixels_->setSize(kSegmentSizes[segment]);
  updateControls();
  redrawPreview();
}

void BrushPixelsSettingsPanel::promptForCustomSize() {
  char initial[32];
  // %g drops needless zeros, so 12 appears as "12" and 2.5 as "2.5".
  std::snprintf(initial, sizeof initial, "%g", static_cast<double>(pixels_->size()));
  std::weak_ptr<UIViewController> weak = sharedController();
  IMAlertController::promptForTextWithTitle("Custom", "", initial, sharedController(),
                                            [weak](const std::string& text) {
                                              auto self = std::static_pointer_cast<BrushPixelsSettingsPanel>(weak.lock());
                                              const std::optional<float> size = customSize(text);
                                              // An unusable answer leaves the size as it was.
                                              if (!self || !size) return;
                                              self->pixels_->setSize(*size);
                                              // An answer equal to a fixed size moves the
                                              // selection there: 64 selects segment 6.
                                              self->updateControls();
                                              self->redrawPreview();
                                            });
}

// A tap on the custom segment while it is already selected asks again.
void BrushPixelsSettingsPanel::sizeTapped(UIGestureRecognizer& recognizer) {
  if (recognizer.state() != UIGestureRecognizerStateEnded) return;
  if (sizeSegments_->selectedSegmentIndex() != kCustomSegment) return;
  const CGFloat n = static_cast<CGFloat>(sizeSegments_->numberOfSegments());
  const CGFloat x = recognizer.locationInView(sizeSegments_).x;
  // The segments are taken as equally wide, so the custom one is the last ninth. At a width of 360
  // it starts at 360 * 8 / 9 = 320, and a tap at 330 asks again while one at 300 does not.
  if (x > sizeSegments_->bounds().size.width * (n - 1) / n) sizeChanged();
}

void BrushPixelsSettingsPanel::opacityChanged() {
  // The slider already shows the new value, so only its percentage needs a refresh, not all the
  // controls.
  pixels_->setOpacity(opacity_.slider->value());
  redrawPreview();
  updateLabels();
}

void BrushPixelsSettingsPanel::insetChanged() {
  pixels_->setInset(inset_.slider->value());
  redrawPreview();
  updateLabels();
}

void BrushPixelsSettingsPanel::threedChanged() {
  pixels_->setThreed(threed_.slider->value());
  redrawPreview();
  updateLabels();
}

void BrushPixelsSettingsPanel::shapeChanged() {
  const long index = shapeSegments_->selectedSegmentIndex();
  if (index >= 0 && index <= 4) pixels_->setShape(static_cast<int>(index));
  redrawPreview();
  // The new shape decides whether the 3D row is enabled, so the labels are updated here too.
  updateLabels();
}

void BrushPixelsSettingsPanel::pressureOpacityChanged() {
  // A switch row has no percentage beside it, so updateLabels is not needed.
  pixels_->setPressureOpacity(pressureOpacity_.control->isOn());
  redrawPreview();
}

void BrushPixelsSettingsPanel::pressureInsetChanged() {
  pixels_->setPressureInset(pressureInset_.control->isOn());
  redrawPreview();
}
