// The filter editor's parameter controls: made from the installed filters'
// attributes (a switch per boolean, a slider with name and value buttons
// per number), their value texts, and what a change does to the filters.
#include <algorithm>
#include <cmath>

#include "canvas/SketchView.h"
#include "colorlayers/LayerFilterRows.h"
#include "colorlayers/LayerFilterViewController.h"
#include "panels/FieldView.h"
#include "panels/IMDeck.h"
#include "panels/IMStyle.h"
#include "panels/IMSuperSlider.h"
#include "platform/foundation/ns_format.h"
#include "platform/foundation/ns_string.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UIWindow.h"

namespace {

constexpr CGFloat kNameWidth = 95, kValueWidth = 44, kLineHeight = 21, kSliderHeight = 31;

bool controls_pad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }
CGFloat controls_margin() { return controls_pad() ? 10 : 5; }
CGFloat controls_line_factor() { return controls_pad() ? 1.5 : 1.25; }

// Sorting without regard to case gives the controls a fixed order, whatever order the dictionary
// lists its entries in.
std::vector<std::string> controls_sorted_keys(const NSAny& attrs) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : attrs.dictionaryItems()) keys.push_back(key);
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return NSString::caseInsensitiveCompare(a, b) == NSOrderedAscending;
  });
  return keys;
}

// True when either centre key is described as a vector. Such a filter gets a hint line instead of
// a control, because its point is set by touching the canvas.
bool controls_has_center(const NSAny& attrs) {
  for (const char* key : {"inputCenter", "inputPoint"})
    if (attrs[key].isDictionary() && attrs[key][kCIAttributeClass].string() == "CIVector") return true;
  return false;
}

CGFloat controls_bottom_inset() {
  auto window = UIApplication::sharedApplication()->keyWindow();
  return window ? window->safeAreaInsets().bottom : 0;
}

}  // namespace

// Angles are kept in radians and shown in whole degrees, so pi/2 reads "90". Other values lose
// decimals as they grow: 3.14159 gives "3.14", 42.5 gives "42.5" and 250 gives "250". The sign
// does not affect the choice, which is made before rounding, so 9.999 reads "10.00".
std::string LayerFilterViewController::stringForValue(double value, const std::string& key) {
  if (key == "inputAngle" || key == "inputAcuteAngle") return ns_format("%0.0f", value * 180 / M_PI);
  if (key == "Radius") return ns_format("%0.0f", value);
  const double magnitude = std::fabs(value);
  return ns_format(magnitude < 10 ? "%0.2f" : magnitude < 100 ? "%0.1f" : "%0.0f", value);
}

std::string LayerFilterViewController::parameterName(const std::string& key, const NSAny& attr) const {
  if (key == "inputAcuteAngle") return "Acute angle";
  if (key == "inputEV") return "Exposure";
  if (key == "inputHighlightAmount") return "Highlights";
  if (key == "inputShadowAmount") return "Shadows";
  const NSAny display = attr[kCIAttributeDisplayName];
  std::string name = display.isString() ? display.string() : key;
  // A key without a display name loses its prefix, "inputRadius" becoming "Radius"; the length
  // test keeps a bare "input" from turning into an empty name. This comes before the "Angle" test
  // so that a stripped "inputAngle" is renamed too.
  if (name.size() > 5 && name.rfind("input", 0) == 0) name = name.substr(5);
  if (name == "Angle" && imageFilter_ == LayerFilterRows::kColorAdjustment) name = "Hue";
  return name;
}

std::shared_ptr<UIButton> LayerFilterViewController::textButton(const std::string& text) {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  for (unsigned state : {unsigned(UIControlStateNormal), unsigned(UIControlStateHighlighted)}) {
    button->setTitle(text, state);
    button->setTitleColor(IMStyle::color(kIMStyleTextColor), state);
  }
  // A temporary label is styled only to borrow its font, which gives the button text the look of
  // the panel's labels.
  UILabel styled;
  IMStyle::styleLabel(styled);
  button->titleLabel()->setFont(styled.font());
  return button;
}

// Rebuilds the controls from nothing for the installed filters, stacking them downwards, then
// divides the view between image and panel. Current slider values survive because they are read
// back from the filters.
void LayerFilterViewController::updateControls() {
  if (!controlsView_) return;
  // The loop walks a copy, since removeFromSuperview changes the subview list it would otherwise
  // be iterating.
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(controlsView_->subviews())) v->removeFromSuperview();
  // These three arrays run in parallel and a control's tag is its index in them, so they are
  // emptied together with the views.
  attributes_.clear();
  valueLabels_.clear();
  controls_.clear();
  centerHint_.reset();
  const CGFloat e = controls_margin();
  CGFloat y = e, padding = 0;
  for (const FilterObject& f : filters_)
    if (f.attributes().isDictionary()) y = addFilterControls(f, y, &padding);
  auto canvas = sketchView();
  if (canvas) imageView_->setOrientation(canvas->currentOrientation());
  const CGSize size = view()->bounds().size;
  const CGFloat bottom = controls_bottom_inset();
  // A filter with only a centre point has no attributes but still needs the panel for its hint.
  // With neither, the image takes all the height below the top 44 points and the panel leaves the
  // view.
  if (!attributes_.empty() || centerHint_) {
    const CGFloat panel = y + padding;
    // One margin is left above the panel and one below. With height 800, panel 100, margin 5 and
    // no bottom inset, the image ends at 690 and the panel runs from 695 to 795.
    imageView_->setFrame(CGRectMake(0, 44, size.width, size.height - panel - 2 * e - 44 - bottom));
    controlsView_->setFrame(CGRectMake(e, size.height - panel - e - bottom, size.width - 2 * e, panel));
    if (!controlsView_->superview()) view()->addSubview(controlsView_);
  } else {
    imageView_->setFrame(CGRectMake(0, 44, size.width, size.height - 44));
    controlsView_->removeFromSuperview();
  }
  imageView_->setNeedsLayout();
}

// Adds one filter's controls starting at y and returns the y for whatever comes next, which lets
// several filters share the panel.
CGFloat LayerFilterViewController::addFilterControls(const FilterObject& filter, CGFloat y, CGFloat* padding) {
  const NSAny attrs = filter.attributes();
  const CGFloat e = controls_margin(), f = controls_line_factor(), width = controlsView_->bounds().size.width;
  if (controls_has_center(attrs)) {
    centerHint_ = textButton(IMDeck::localizedString("Touch canvas to adjust filter's center point"));
    centerHint_->setFrame(CGRectMake(e, y, width - 2 * e, kLineHeight));
    centerHint_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    controlsView_->addSubview(centerHint_);
    y += kLineHeight * f;
  }
  for (const std::string& key : controls_sorted_keys(attrs)) {
    // These entries describe the filter itself or its images and are not adjustable parameters.
    if (key == kCIAttributeFilterCategories || key == kCIAttributeFilterDisplayName || key == kCIInputImageKey ||
        key == kCIOutputImageKey)
      continue;
    const NSAny attr = attrs[key];
    // Only numbers get a control: booleans a switch; scalars, distances and angles a slider. A
    // number of another type, or with none given, is passed over.
    if (!attr.isDictionary() || attr[kCIAttributeClass].string() != "NSNumber") continue;
    const std::string type = attr[kCIAttributeType].isString() ? attr[kCIAttributeType].string() : "";
    if (type == kCIAttributeTypeBoolean)
      y = addSwitch(key, attr, y);
    else if (type == kCIAttributeTypeScalar || type == kCIAttributeTypeDistance || type == kCIAttributeTypeAngle)
      y = addSlider(key, attr, filter, y, padding);
  }
  return y;
}

CGFloat LayerFilterViewController::addSwitch(const std::string& key, const NSAny& attr, CGFloat y) {
  const CGFloat e = controls_margin();
  auto name = textButton(parameterName(key, attr));
  name->sizeToFit();
  name->setFrame(CGRectMake(e, y, name->frame().size.width, name->frame().size.height));
  auto control = UISwitch::make(CGRectMake(0, 0, 51, 31));
  IMStyle::styleSwitch(*control);
  control->setOn(attr[kCIAttributeDefault].boolValue());
  const CGSize s = control->bounds().size;
  // The name starts one margin in, so the switch's left edge falls one margin after the name's
  // end, and half its width is added to reach the centre.
  control->setCenter(CGPointMake(name->frame().size.width + 2 * e + s.width / 2, y + s.height / 2));
  // The tag is taken before the pushes below, so it equals the index this control is about to get;
  // valueChanged finds the key through it.
  control->setTag(long(attributes_.size()));
  std::weak_ptr<LayerFilterViewController> weak = self();
  control->addTarget(
      nullptr, [weak](UIControl& c, const std::shared_ptr<UIEvent>&) { if (auto me = weak.lock()) me->valueChanged(c); },
      UIControlEventValueChanged);
  attributes_.push_back(key);
  // A switch has no value text, so its name button fills the slot to keep the three arrays
  // aligned.
  valueLabels_.push_back(name);
  controls_.push_back(control);
  controlsView_->addSubview(name);
  controlsView_->addSubview(control);
  return y + s.height * controls_line_factor();
}

CGFloat LayerFilterViewController::addSlider(const std::string& key, const NSAny& attr, const FilterObject& filter,
                                             CGFloat y, CGFloat* padding) {
  const CGFloat e = controls_margin(), f = controls_line_factor(), width = controlsView_->bounds().size.width;
  double lo = attr[kCIAttributeSliderMin].doubleValue(), hi = attr[kCIAttributeSliderMax].doubleValue();
  const NSAny current = filter.valueForKey(key);
  // The filter's own value wins over the default, so rebuilding the panel keeps what the user has
  // set.
  const double value = current.isNumber() ? current.doubleValue() : attr[kCIAttributeDefault].doubleValue();
  auto canvas = sketchView();
  // Sizes and widths may span the whole picture: on a 2048 by 1536 canvas a maximum of 1000 is
  // raised to 2048. A larger maximum is never lowered.
  if (canvas && (key == "inputSize" || key == "inputWidth"))
    hi = std::max(hi, double(std::max(canvas->getCanvasSize().width, canvas->getCanvasSize().height)));
  // With width 400 and margin 5 the slider is 246 wide, from 100 to 346, and the value button
  // starts at 351, one margin further on.
  auto slider = IMSuperSlider::make(CGRectMake(e + kNameWidth, y, width - kNameWidth - kValueWidth - 3 * e, kSliderHeight));
  slider->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  // The range has to be set before the value, because a slider clamps its value to the range it
  // has at that moment.
  slider->setMinimumValue(float(lo));
  slider->setMaximumValue(float(hi));
  slider->setValue(float(value));
  slider->setTag(long(attributes_.size()));
  // Centres the 21-point text line on the 31-point slider, 5 points below y.
  const CGFloat midY = y + kSliderHeight / 2 - kLineHeight / 2;
  auto name = textButton(parameterName(key, attr));
  name->setFrame(CGRectMake(e, midY, kNameWidth, kLineHeight));
  auto valueButton = textButton(stringForValue(value, key));
  valueButton->setFrame(CGRectMake(width - kValueWidth - e, midY, kValueWidth, kLineHeight));
  valueButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  valueButton->titleLabel()->setAdjustsFontSizeToFitWidth(true);
  std::weak_ptr<LayerFilterViewController> weak = self();
  std::weak_ptr<IMSuperSlider> weakSlider = slider;
  slider->addTarget(
      nullptr, [weak](UIControl& c, const std::shared_ptr<UIEvent>&) { if (auto me = weak.lock()) me->valueChanged(c); },
      UIControlEventValueChanged);
  // The two texts double as step buttons: tapping the name lowers the value, tapping the number
  // raises it. They hold the slider weakly, so the buttons do not keep it alive.
  name->addTarget(
      nullptr, [weakSlider](UIControl&, const std::shared_ptr<UIEvent>&) { if (auto s = weakSlider.lock()) s->decrement(); },
      UIControlEventTouchUpInside);
  valueButton->addTarget(
      nullptr, [weakSlider](UIControl&, const std::shared_ptr<UIEvent>&) { if (auto s = weakSlider.lock()) s->increment(); },
      UIControlEventTouchUpInside);
  attributes_.push_back(key);
  valueLabels_.push_back(valueButton);
  controls_.push_back(slider);
  for (const auto& v : std::vector<std::shared_ptr<UIView>>{name, slider, valueButton}) controlsView_->addSubview(v);
  *padding = 0.25 * kSliderHeight * f;
  // Sliders are packed at three quarters of their spacing, and the missing quarter is reported
  // through padding, which is set rather than summed, so the panel adds it once at the bottom. At
  // factor 1.25 that is 29.0625 per row plus 9.6875 at the end.
  return y + 0.75 * kSliderHeight * f;
}

void LayerFilterViewController::valueChanged(UIControl& sender) {
  const size_t tag = size_t(sender.tag());
  // Tags index the current arrays, so a control whose tag lies beyond them is ignored.
  if (tag >= attributes_.size()) return;
  const std::string& key = attributes_[tag];
  if (auto control = dynamic_cast<UISwitch*>(&sender)) {
    // The value goes to every installed filter that holds or describes the key, so filters sharing
    // a parameter change together and the others are left alone.
    for (FilterObject& f : filters_)
      if (!f.valueForKey(key).isNil() || f.attributes()[key].isDictionary()) f.setValue(NSAny(control->isOn()), key);
    return update();
  }
  auto slider = dynamic_cast<UISlider*>(&sender);
  if (!slider) return;
  const double value = slider->value();
  // The number follows the slider on every change, even when the test below decides that the image
  // need not be redrawn.
  for (unsigned state : {unsigned(UIControlStateNormal), unsigned(UIControlStateHighlighted)})
    valueLabels_[tag]->setTitle(stringForValue(value, key), state);
  // With no filters installed the loop cannot report a change, so the flag starts true and the
  // image is still asked to update.
  bool changed = filters_.empty();
  for (FilterObject& f : filters_) {
    if (!f.attributes()[key].isDictionary()) continue;
    // Read before the new value is stored, because the "Radius" test below compares old with new.
    const NSAny before = f.valueForKey(key);
    f.setValue(NSAny(value), key);
    // "Radius" counts as changed only when its whole part does: 3.2 to 3.9 stores the value
    // without a redraw, 3.9 to 4.1 redraws. Any other key, or an old value that is not a number,
    // always redraws.
    changed = changed || key != "Radius" || !before.isNumber() || std::floor(before.doubleValue()) != std::floor(value);
  }
  if (changed) imageView_->setNeedsUpdate(true);
}
