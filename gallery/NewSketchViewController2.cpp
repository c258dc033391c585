// The new-canvas and resize dialog: modes, stored choices, unit arithmetic,
// the size rule, field editing and the actions. The custom form is built in
// NewSketchForm.cpp and the preset grid in NewSketchPresets.cpp. Sizes are
// kept in pixels as doubles (a typed 100.7 stays until Create floors it).
#include "gallery/NewSketchViewController2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gpu/gpu_metal.h"
#include "panels/IMAlertController.h"
#include "panels/IMButton.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "panels/IMTextField.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/ns_utf8.h"
#include "platform/uikit/NSValue.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISwitch.h"
#include "util/device.h"

namespace {

// Runs the dialog from stored choices to the presenter's block. viewDidLoad restores the choices,
// the first layout pass builds the content, and field edits are converted to pixels in
// resolution_, which constrainDimensions may adjust and updateMaxLayers judges. unit_ and dpi_
// decide how field text is read and written, so a pending edit must be finished before the unit
// changes. onCreate floors and checks the size before passing it to block_, while cancelTapped
// passes zeros. Analytics go to one sink shared by all dialogs.
NewSketchViewController2::AnalyticsSink& analyticsSink() {
  static NewSketchViewController2::AnalyticsSink sink;
  return sink;
}

bool dialogOnPhone() { return UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiomPad; }

// The text with the UTF-16 range replaced.
std::string replacedText(const std::string& text, NSRange range, const std::string& with) {
  // Both ends start at the end of the text, so a location past it appends. The loop walks bytes
  // while counting UTF-16 units, the measure NSRange uses.
  size_t units = 0, from = text.size(), to = text.size();
  for (size_t i = 0; i <= text.size(); ++i) {
    // Continuation bytes are skipped, so a cut cannot fall inside a UTF-8 sequence.
    if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (units == range.location) from = i;
    if (units == range.location + range.length) { to = i; break; }
    // A four-byte sequence is a surrogate pair in UTF-16 and counts as 2. With "a", an emoji and
    // "b", location 3 is therefore byte 5, where the "b" starts.
    if (i < text.size()) units += static_cast<unsigned char>(text[i]) >= 0xF0 ? 2 : 1;
  }
  // If the start matched no character boundary, it is still the text's end while the end may lie
  // earlier; this makes the range empty.
  if (from > to) to = from;
  return text.substr(0, from) + with + text.substr(to);
}

// The body colour, lifted a little when it is dark so the dialog stands out.
std::shared_ptr<UIColor> dialogBackground() {
  auto base = IMStyle::color(kIMStyleBodyBg);
  CGFloat r = 0, g = 0, b = 0, a = 1;
  // A missing colour, or one that has no RGB form, is returned as it is.
  if (!base || !base->getRed(&r, &g, &b, &a)) return base;
  if (std::max({r, g, b}) >= 0.5) return base;
  // Each component here is below 0.5, so the sum stays within 1 without clamping: 0.1 becomes
  // 0.1375.
  return UIColor::colorWithRed(r + 0.0375, g + 0.0375, b + 0.0375, a);
}

}  // namespace

NewSketchViewController2::NewSketchViewController2() = default;

NewSketchViewController2::NewSketchViewController2(CGSize size, int layers, CGSize selection)
    : resolution_(size), resizeMode_(true), originalSize_(size), originalLayers_(layers), selectionSize_(selection) {}

NewSketchViewController2::~NewSketchViewController2() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

// The observers are added here and not in the constructor, because a weak pointer can be taken
// only once a shared_ptr owns the dialog. The blocks hold it weakly, so they do not keep it alive
// themselves.
std::shared_ptr<NewSketchViewController2> NewSketchViewController2::make() {
  auto dialog = std::make_shared<NewSketchViewController2>();
  std::weak_ptr<NewSketchViewController2> weak = dialog;
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver(dialog, UIKeyboardWillShowNotification, NSAny(), [weak](const NSNotification& note) {
    if (auto self = weak.lock()) self->keyboardWillShow(note);
  });
  center->addObserver(dialog, UIKeyboardWillHideNotification, NSAny(), [weak](const NSNotification& note) {
    if (auto self = weak.lock()) self->keyboardWillHide(note);
  });
  return dialog;
}

std::shared_ptr<NewSketchViewController2> NewSketchViewController2::makeForResizeFrom(CGSize size, int layers,
                                                                                     CGSize selection) {
  return std::make_shared<NewSketchViewController2>(size, layers, selection);
}

// Needs a shared_ptr that already owns the dialog, so it must not be called from a constructor.
std::shared_ptr<NewSketchViewController2> NewSketchViewController2::self() {
  return std::static_pointer_cast<NewSketchViewController2>(shared_from_this());
}

void NewSketchViewController2::setAnalyticsSink(AnalyticsSink sink) { analyticsSink() = std::move(sink); }

// The position is the filter's number in resizeFilter_, in the "resizeFilter2" setting and in the
// menu, so reordering changes what a stored choice means. The selection crop must stay last, at
// kFilterCropToSelection: onFilter can then leave it out without shifting the others.
const std::vector<std::string>& NewSketchViewController2::filterNames() {
  static const std::vector<std::string> names{"Crop Center", "Nearest Neighbor", "Bilinear",
                                              "Bicubic",     "Mitchell",         "Crop to Selection"};
  return names;
}

// --- Units and limits ---

double NewSketchViewController2::pixelsFromUnits(double value) const {
  if (unit_ == kInches) return std::floor(value * dpi_);
  if (unit_ == kMillimeters) return std::floor(value / 25.4 * dpi_);
  return value;
}

// Physical units are not rounded here, so 2480 pixels at 300 DPI read about 209.973 mm. Only
// pixels are floored for display.
double NewSketchViewController2::pixelsToUnits(double pixels) const {
  if (unit_ == kInches) return pixels / dpi_;
  if (unit_ == kMillimeters) return pixels / dpi_ * 25.4;
  return std::floor(pixels);
}

// Trailing text is ignored, so "12abc" gives 12 and ".5" gives 0.5. Callers cannot tell a typed 0
// from text without a number.
double NewSketchViewController2::valueFromString(const std::string& text) {
  const char* start = text.c_str();
  while (*start == ' ' || *start == '\t' || *start == '\n') ++start;
  // Only a decimal number leads: no hexadecimal, infinities or NaN.
  const char* digits = start + (*start == '+' || *start == '-');
  if (!((*digits >= '0' && *digits <= '9') || (*digits == '.' && digits[1] >= '0' && digits[1] <= '9'))) return 0;
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return 0;
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  // strtod returns infinity for a number too large for a double, such as "1e999"; that counts as
  // no number.
  return end == start || !std::isfinite(value) ? 0 : value;
}

double NewSketchViewController2::maximumSide() {
  // The device profile's texture limit bounds what a canvas may be opened
  // at, so the dialog never offers more than that either.
  const double gpu = gpu_max_texture_size();
  const double device = im_device_profile().maxTextureSize;
  // A profile value of 0 or less is ignored in favour of the GPU limit. With 16384 and 8192 the
  // result is 8192, and a limit under 1024 is raised to 1024.
  return std::clamp(device > 0 ? std::min(gpu, device) : gpu, 1024.0, 32768.0);
}

bool NewSketchViewController2::isValidSize(double width, double height) {
  const double side = maximumSide();
  // The area rule can refuse sides that are allowed singly: 16384x4096 is exactly 2^26 and passes,
  // 16384x4097 does not. NaN fails the comparisons and so is invalid.
  return width >= 1 && height >= 1 && width <= side && height <= side && width * height <= kMaxArea;
}

void NewSketchViewController2::updateMaxLayers() {
  // Both are null while the preset grid is shown, where there is nothing to refresh.
  if (!maxLayersLabel_ || !createButton_) return;
  const bool valid = isValidSize(resolution_.width, resolution_.height);
  createButton_->setEnabled(valid);
  if (valid) {
    char text[64];
    // The format itself is localized, so each translation must keep exactly one %d. The casts drop
    // a typed fraction, and they fit because a valid side is at most 32768.
    std::snprintf(text, sizeof text, NSLocalizedString("%d layers max", "").c_str(),
                  max_layer_count(static_cast<int32_t>(static_cast<uint32_t>(resolution_.width)),
                                  static_cast<int32_t>(static_cast<uint32_t>(resolution_.height))));
    maxLayersLabel_->setText(text);
    maxLayersLabel_->setTextColor(IMStyle::color(kIMStyleTextColor));
    createButton_->setAlpha(1);
  } else {
    maxLayersLabel_->setText(NSLocalizedString("too big", ""));
    maxLayersLabel_->setTextColor(UIColor::colorWithRed(1, 0, 0, 1));
    createButton_->setAlpha(0.5);
  }
}

// The argument names the side the user edited: 0 for width, 1 for height, negative for neither.
// The other side is then derived from the original proportions; new mode has none and leaves at
// once.
void NewSketchViewController2::constrainDimensions(int changed) {
  if (!resizeMode_) return;
  // A crop has the selection's size, so whatever was typed is replaced in both fields.
  if (resizeFilter_ == kFilterCropToSelection) {
    resolution_ = selectionSize_;
    rewriteSizeTexts(true, true);
    return;
  }
  // The sides of the original are divisors below, so an empty original turns the constraint off.
  if (!resizeConstrain_ || originalSize_.width <= 0 || originalSize_.height <= 0) return;
  // With no edited side the longer one leads, and equal sides count as led by height. For a
  // 2000x1000 original, a width of 500 gives a height of 250; the floor of 1 keeps a very thin
  // canvas from reaching 0.
  const bool byWidth = changed == 0 || (changed < 0 && resolution_.width > resolution_.height);
  if (byWidth)
    resolution_.height = std::floor(std::max(1.0, resolution_.width / originalSize_.width * originalSize_.height));
  else
    resolution_.width = std::floor(std::max(1.0, resolution_.height / originalSize_.height * originalSize_.width));
  // The field being edited is left out, so its text is not rewritten while the user types; a
  // negative argument rewrites both.
  rewriteSizeTexts(changed != 0, changed != 1);
}

// Takes flags for the two fields and skips one that does not exist, so it can run before the form
// is built.
void NewSketchViewController2::rewriteSizeTexts(bool width, bool height) {
  char text[64];
  if (width && widthEdit_) {
    std::snprintf(text, sizeof text, "%g", pixelsToUnits(resolution_.width));
    widthEdit_->setText(text);
  }
  if (height && heightEdit_) {
    std::snprintf(text, sizeof text, "%g", pixelsToUnits(resolution_.height));
    heightEdit_->setText(text);
  }
}

// --- Stored choices ---

void NewSketchViewController2::readDefaults() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  if (!resizeMode_) {
    const double w = static_cast<double>(defaults->integerForKey("newSketchWidth"));
    const double h = static_cast<double>(defaults->integerForKey("newSketchHeight"));
    // One missing side discards both, so a stored side is not paired with a screen side.
    resolution_ = w == 0 || h == 0 ? UIScreen::mainScreen()->bounds().size : CGSizeMake(w, h);
  }
  const int64_t dpi = defaults->integerForKey("newSketchDPI");
  dpi_ = dpi == 0 ? 300 : static_cast<double>(dpi);
  const int64_t unit = defaults->integerForKey("newSketchUnit");
  unit_ = unit >= 0 && unit <= 2 ? static_cast<int>(unit) : kPixels;
  const int64_t filter = defaults->integerForKey("resizeFilter2");
  resizeFilter_ = filter >= 0 && filter <= 5 ? static_cast<int>(filter) : 3;
  // The stored crop choice may come from a canvas that had a selection; without one there is no
  // size to crop to.
  if (resizeFilter_ == kFilterCropToSelection && (selectionSize_.width <= 0 || selectionSize_.height <= 0))
    resizeFilter_ = 0;
  resizeConstrain_ = defaults->boolForKey("resizeConstrain");
}

// The casts cut fractions, so 100.7 is stored as 100. A side stored as 0 makes readDefaults fall
// back to the screen size.
void NewSketchViewController2::writeSizeDefaults() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setInteger(static_cast<int64_t>(resolution_.width), "newSketchWidth");
  defaults->setInteger(static_cast<int64_t>(resolution_.height), "newSketchHeight");
  defaults->setInteger(static_cast<int64_t>(dpi_), "newSketchDPI");
}

// --- Views ---

void NewSketchViewController2::loadView() {
  UIViewController::loadView();
  // Created here because viewDidLoad adds the name and preset rows to it and each layout pass sets
  // its frame.
  outerScrollView_ = std::make_shared<UIScrollView>();
  outerScrollView_->setAlwaysBounceVertical(true);
  view()->addSubview(outerScrollView_);
}

void NewSketchViewController2::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(dialogBackground());
  navigationItem().setTitle(NSLocalizedString(resizeMode_ ? "Resize Sketch" : "New Sketch", ""));
  std::weak_ptr<NewSketchViewController2> weak = self();
  navigationItem().setLeftBarButtonItem(
      UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemCancel, [weak](UIBarButtonItem&) {
        if (auto dialog = weak.lock()) dialog->cancelTapped();
      }));
  if (auto nav = navigationController()) {
    IMStyle::styleNavigationBar(*nav->navigationBar());
    // Swiping the sheet away is blocked, so the user leaves through an action that calls block_
    // and the presenter learns the outcome.
    nav->setModalInPresentation(true);
    nav->presentationController()->setDelegate(self());
  }
  // Must precede the first layout pass, which builds the content from these values. Resize mode
  // leaves the stored size aside and starts from the canvas.
  readDefaults();
  if (resizeMode_) resolution_ = originalSize_;
  else buildNewModeRows();
}

void NewSketchViewController2::buildNewModeRows() {
  nameLabel_ = UILabel::make();
  nameLabel_->setText(NSLocalizedString("Name", ""));
  nameLabel_->setTextAlignment(NSTextAlignmentRight);
  IMStyle::styleLabel(*nameLabel_);
  nameEdit_ = makeField(NSLocalizedString("Untitled", ""));
  // Lets the first tap remove "Untitled". textFieldDidEndEditing turns this off once a real name
  // is entered, so a later tap keeps it.
  nameEdit_->setClearsOnBeginEditing(true);
  // Replaces the decimal pad that makeField gives to its fields.
  nameEdit_->setKeyboardType(UIKeyboardTypeDefault);
  presetLabel_ = UILabel::make();
  presetLabel_->setText(NSLocalizedString("Presets", ""));
  presetLabel_->setTextAlignment(NSTextAlignmentRight);
  IMStyle::styleLabel(*presetLabel_);
  presetSegment_ = std::make_shared<UISegmentedControl>(
      std::vector<std::string>{NSLocalizedString("Custom", ""), NSLocalizedString("Digital", ""),
                               NSLocalizedString("Print", ""), NSLocalizedString("Template", "")});
  IMStyle::styleSegment(*presetSegment_);
  const int64_t category = NSUserDefaults::standardUserDefaults()->integerForKey("newSketchPresets");
  // A stored index outside the four segments selects Digital.
  presetSegment_->setSelectedSegmentIndex(category >= 0 && category <= 3 ? static_cast<long>(category) : 1);
  std::weak_ptr<NewSketchViewController2> weak = self();
  presetSegment_->addTarget(
      self(),
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto dialog = weak.lock()) dialog->onPresetsChanged();
      },
      UIControlEventValueChanged);
  scrollView_ = std::make_shared<UIScrollView>();
  scrollView_->setAlwaysBounceVertical(true);
  for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{nameLabel_, nameEdit_, presetLabel_,
                                                                        presetSegment_, scrollView_})
    outerScrollView_->addSubview(v);
  // Without a loader the list stays empty, and updatePresets then shows a grid without tiles.
  presets_ = IMPanelHost::resourceJson() ? IMPanelHost::resourceJson()("ResolutionPresets.json") : NSAny();
}

void NewSketchViewController2::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const CGRect b = view()->bounds();
  outerScrollView_->setFrame(b);
  if (!resizeMode_) {
    // Both labels take the wider one's width, so the name field and the segments start at the same
    // x. In a 375-point view with 60-point labels, that is x 90 with a width of 265.
    const CGFloat labelWidth = std::max(nameLabel_->sizeThatFits({b.size.width, 32}).width,
                                        presetLabel_->sizeThatFits({b.size.width, 32}).width);
    const CGFloat fieldX = 20 + labelWidth + 10, fieldW = std::max<CGFloat>(0, b.size.width - 20 - fieldX);
    nameLabel_->setFrame(CGRectMake(20, 20, labelWidth, 32));
    nameEdit_->setFrame(CGRectMake(fieldX, 20, fieldW, 32));
    presetLabel_->setFrame(CGRectMake(20, 67, labelWidth, 32));
    presetSegment_->setFrame(CGRectMake(fieldX, 67, fieldW, 32));
    scrollView_->setFrame(CGRectMake(0, 114, b.size.width, std::max<CGFloat>(0, b.size.height - 114 - 20)));
  }
  // The content waits for the first pass because the grid needs the frames set above. The flag is
  // cleared before building, so a pass caused by the build does not start a second one.
  if (!firstLayout_) return;
  firstLayout_ = false;
  if (resizeMode_) updateCustom();
  else updatePresets();
}

void NewSketchViewController2::viewWillTransitionToSize(CGSize size) {
  UIViewController::viewWillTransitionToSize(size);
  // Before the first layout there is nothing to rebuild; that pass will build the content itself.
  if (firstLayout_) return;
  view()->setNeedsLayout();
  // Forces the new frames now, because updatePresets reads the scroll view's width at once. In
  // resize mode that call goes on to updateCustom.
  view()->layoutIfNeeded();
  updatePresets();
}

// The dialog is the delegate of these fields, and the callbacks tell them apart by comparing
// addresses.
std::shared_ptr<IMTextField> NewSketchViewController2::makeField(const std::string& text) {
  auto field = IMTextField::make();
  field->setText(text);
  field->setKeyboardType(UIKeyboardTypeDecimalPad);
  field->setDelegate(self());
  IMStyle::styleTextField(*field);
  return field;
}

// --- Fields ---

bool NewSketchViewController2::textFieldShouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                                      const std::string& text) {
  if (&field == nameEdit_.get()) return true;
  // UIKit asks before it applies the edit, so the resulting text is worked out here to keep the
  // size and the layer count in step with typing.
  const double v = valueFromString(replacedText(field.text(), range, text));
  // An emptied or unfinished number keeps the last size; the edit itself is still accepted.
  if (v == 0) return true;
  if (&field == widthEdit_.get()) {
    resolution_.width = pixelsFromUnits(v);
    constrainDimensions(0);
  } else if (&field == heightEdit_.get()) {
    resolution_.height = pixelsFromUnits(v);
    constrainDimensions(1);
  } else if (&field == dpiEdit_.get()) {
    dpi_ = v;
    // The physical size shown stays and the pixels follow: 8.5 in going from 300 to 150 DPI turns
    // 2550 into 1275. In pixel units the DPI does not affect the result.
    resolution_ = {pixelsFromUnits(valueFromString(widthEdit_->text())),
                   pixelsFromUnits(valueFromString(heightEdit_->text()))};
  }
  updateMaxLayers();
  return true;
}

void NewSketchViewController2::textFieldDidEndEditing(UITextField& field) {
  if (&field == nameEdit_.get()) {
    if (field.text().empty()) field.setText(NSLocalizedString("Untitled", ""));
    field.setClearsOnBeginEditing(field.text() == NSLocalizedString("Untitled", ""));
    // A name has no bearing on size, so it skips the stored sizes and the layer count.
    return;
  }
  const bool width = &field == widthEdit_.get();
  if (width || &field == heightEdit_.get()) {
    double e = pixelsFromUnits(valueFromString(field.text()));
    const double side = maximumSide();
    // Limits are applied when editing ends, not during typing, where a first digit may still be
    // too small. With a maximum of 16384, a typed 20000 becomes 16384 and the field is rewritten
    // to match.
    if (e < 1 || e > side) {
      e = std::max(1.0, std::min(side, e));
      char text[64];
      std::snprintf(text, sizeof text, "%g", pixelsToUnits(e));
      field.setText(text);
    }
    double& stored = width ? resolution_.width : resolution_.height;
    // Typing has usually stored this value already. A difference, as after clamping, means the
    // other side must be derived again.
    if (e != stored) {
      stored = e;
      constrainDimensions(width ? 0 : 1);
    }
  } else if (&field == dpiEdit_.get()) {
    const double v = valueFromString(field.text());
    if (v != dpi_) {
      dpi_ = v;
      resolution_ = {pixelsFromUnits(valueFromString(widthEdit_->text())),
                     pixelsFromUnits(valueFromString(heightEdit_->text()))};
      constrainDimensions(-1);
    }
  }
  writeSizeDefaults();
  updateMaxLayers();
}

bool NewSketchViewController2::textFieldShouldReturn(UITextField& field) {
  // Return moves from width to height; in other fields it ends editing and so stores the value.
  if (&field == widthEdit_.get() && heightEdit_) heightEdit_->becomeFirstResponder();
  else field.resignFirstResponder();
  return true;
}

// Giving up focus triggers textFieldDidEndEditing, which clamps and stores the pending value.
void NewSketchViewController2::endEditingFields() {
  for (const auto& field : {widthEdit_, heightEdit_, dpiEdit_})
    if (field && field->isFirstResponder()) field->resignFirstResponder();
}

// --- Actions ---

void NewSketchViewController2::onUnitsChanged() {
  const long unit = unitSegment_->selectedSegmentIndex();
  NSUserDefaults::standardUserDefaults()->setInteger(unit, "newSketchUnit");
  // Must run while unit_ still holds the old unit, since the text was typed in it: "8" meant as
  // inches would otherwise be read as 8 pixels.
  endEditingFields();
  unit_ = unit >= 0 && unit <= 2 ? static_cast<int>(unit) : kPixels;
  updateCustom();
}

void NewSketchViewController2::onFilter() {
  std::vector<std::string> options;
  const bool selection = selectionSize_.width > 0 && selectionSize_.height > 0;
  for (size_t i = 0; i < filterNames().size(); ++i)
    if (i != kFilterCropToSelection || selection) options.push_back(NSLocalizedString(filterNames()[i], ""));
  options.push_back(NSLocalizedString("Cancel", ""));
  std::weak_ptr<NewSketchViewController2> weak = self();
  // The index of Cancel: 6 when the selection crop is listed, 5 when it is not. The callback
  // ignores it and negative indexes.
  const auto last = static_cast<int32_t>(options.size()) - 1;
  IMAlertController::promptOptionsWithTitle(NSLocalizedString("Resample Filter", ""), "", options, false, -1, self(),
                                            [weak, last](int32_t index) {
                                              auto dialog = weak.lock();
                                              if (dialog && index >= 0 && index < last) dialog->chooseFilter(index);
                                            });
}

// The index goes straight into filterNames, so callers must pass one within the list, as
// onFilter's check does.
void NewSketchViewController2::chooseFilter(int index) {
  if (filterButton_) filterButton_->setTitle(NSLocalizedString(filterNames()[static_cast<size_t>(index)], ""),
                                             UIControlStateNormal);
  resizeFilter_ = index;
  if (index == kFilterCropToSelection) {
    // Set before the rebuild so the form shows the selection's size.
    resolution_ = selectionSize_;
    updateCustom();
  }
  NSUserDefaults::standardUserDefaults()->setInteger(index, "resizeFilter2");
}

void NewSketchViewController2::onConstrain() {
  resizeConstrain_ = constrainSwitch_->isOn();
  NSUserDefaults::standardUserDefaults()->setBool(resizeConstrain_, "resizeConstrain");
  // Switching on adjusts the shorter side at once; switching off changes nothing. With a 2000x1000
  // original, 800x800 becomes 1600x800, because equal sides follow the height.
  constrainDimensions(-1);
}

void NewSketchViewController2::onPresetsChanged() {
  NSUserDefaults::standardUserDefaults()->setInteger(presetSegment_->selectedSegmentIndex(), "newSketchPresets");
  updatePresets();
}

void NewSketchViewController2::onCreate() {
  // Create can be tapped while a field has focus; this clamps and stores that value before it is
  // read.
  endEditingFields();
  // Flooring comes before the check because it can make a size invalid: 0.5 becomes 0.
  resolution_ = {std::floor(resolution_.width), std::floor(resolution_.height)};
  // The size handed on is the one checked: a disabled Create hands nothing.
  if (!isValidSize(resolution_.width, resolution_.height)) {
    updateMaxLayers();
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%0.0fx%0.0f", resolution_.width, resolution_.height);
  if (analyticsSink()) analyticsSink()("sketchNew", NSAny::dictionary({{"resolution", std::string(text)}}));
  std::optional<std::string> name;
  if (!resizeMode_ && nameEdit_) name = nameEdit_->text();
  // The size is in pixels even when the unit is "in" or "mm". Resize mode passes no name, and the
  // form has no background to offer.
  if (block_) block_(name, unitSuffix(), std::nullopt, resolution_.width, resolution_.height, dpi_);
}

// The zero size is what tells the presenter that nothing was chosen.
void NewSketchViewController2::cancelTapped() {
  if (block_) block_(std::nullopt, std::nullopt, std::nullopt, 0, 0, 0);
}

std::string NewSketchViewController2::unitSuffix() const {
  return unit_ == kInches ? "in" : unit_ == kMillimeters ? "mm" : "px";
}

// --- Keyboard (phones: the form moves up out of its way) ---

void NewSketchViewController2::keyboardWillShow(const NSNotification& note) {
  // A further show notification while the form is already moved would add the height a second
  // time.
  if (!dialogOnPhone() || !outerScrollView_ || keyboardShift_ > 0) return;
  const NSAny& info = note.userInfo();
  keyboardShift_ = NSValue::CGRectValue(info[UIKeyboardFrameEndUserInfoKey]).size.height;
  const double duration = info[UIKeyboardAnimationDurationUserInfoKey].doubleValue();
  const auto curve = static_cast<unsigned>(info[UIKeyboardAnimationCurveUserInfoKey].integerValue());
  auto scroll = outerScrollView_;
  const CGFloat shift = keyboardShift_;
  // UIKit's animation options hold the curve from bit 16 up, hence the shift. The block owns the
  // scroll view and a copy of the height, so it does not depend on the dialog.
  UIView::animateWithDuration(duration, 0, curve << 16, [scroll, shift] {
    CGSize size = scroll->contentSize();
    // The content grows as much as it scrolls, so the lower rows stay reachable: with a 300-point
    // keyboard, height 600 becomes 900 and offset 0 becomes 300.
    scroll->setContentSize({size.width, size.height + shift});
    CGPoint offset = scroll->contentOffset();
    scroll->setContentOffset({offset.x, offset.y + shift});
  }, nullptr);
}

void NewSketchViewController2::keyboardWillHide(const NSNotification& note) {
  // Zero means the form was not moved, as on a pad, so there is nothing to undo.
  if (!outerScrollView_ || keyboardShift_ <= 0) return;
  const NSAny& info = note.userInfo();
  const double duration = info[UIKeyboardAnimationDurationUserInfoKey].doubleValue();
  const auto curve = static_cast<unsigned>(info[UIKeyboardAnimationCurveUserInfoKey].integerValue());
  auto scroll = outerScrollView_;
  const CGFloat shift = keyboardShift_;
  // Cleared after the copy is taken, so the next show notification is acted on again.
  keyboardShift_ = 0;
  UIView::animateWithDuration(duration, 0, curve << 16, [scroll, shift] {
    CGSize size = scroll->contentSize();
    scroll->setContentSize({size.width, size.height - shift});
    CGPoint offset = scroll->contentOffset();
    // The user may have scrolled back meanwhile: offset 100 less 300 would be -200, so it stops at
    // 0.
    scroll->setContentOffset({offset.x, std::max<CGFloat>(0, offset.y - shift)});
  }, nullptr);
}
