// The transform settings popover. A field whose text does not start with a
// number keeps its value, and the change block still re-applies all five,
// so the transform always matches what the fields show.
#include "desktop/IMXformSettings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "panels/IMStyle.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISwitch.h"

namespace {

constexpr CGFloat kRow = 40, kInset = 12, kLabelWidth = 70;

// Rounds for display: 12.6 shows as "13". The member keeps its fraction until that field's editing
// ends and the text is read back.
std::string shown(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%0.0f", double(v));
  return text;
}

// The leading float of the text, as a scanner reads it.
bool leadingFloat(const std::string& text, float* out) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const float v = std::strtof(begin, &end);
  // "30deg" gives 30. Empty text or "abc" consumes nothing, and "inf", "nan" or an overflowing
  // "1e99" is not finite; these return false and leave *out as it was.
  if (end == begin || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

}  // namespace

void IMXformSettings::loadView() {
  UIViewController::loadView();
  auto root = view();
  root->setFrame(CGRectMake(0, 0, kWidth, kHeight));
  // The controller holds the controls and they hold the action, so the action keeps a weak pointer
  // to avoid a cycle.
  std::weak_ptr<IMXformSettings> weak = std::static_pointer_cast<IMXformSettings>(sharedController());
  const auto action = [weak](UIControl& sender, const std::shared_ptr<UIEvent>&) {
    if (auto s = weak.lock()) s->fieldChanged(sender);
  };
  // Shared by the calls to row, each of which moves it down by kRow, so the order of the calls is
  // the layout: X sits at 12, Y at 52, and after seven rows the filter lands at 292.
  CGFloat top = kInset;
  const auto row = [&](const char* title, const std::shared_ptr<UIView>& control) {
    auto label = UILabel::make(CGRectMake(kInset, top, kLabelWidth, kRow - 8));
    label->setText(title);
    root->addSubview(label);
    control->setFrame(CGRectMake(kInset + kLabelWidth, top, kWidth - 2 * kInset - kLabelWidth, kRow - 8));
    root->addSubview(control);
    top += kRow;
  };
  const auto field = [&](const char* title) {
    auto f = UITextField::make();
    f->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(weak.lock()));
    // Typed text counts once editing ends, not at each keystroke, so a half-typed number is not
    // applied.
    f->addTarget(weak.lock(), action, UIControlEventEditingDidEnd);
    row(title, f);
    return f;
  };
  xField_ = field("X");
  yField_ = field("Y");
  widthField_ = field("Width %");
  heightField_ = field("Height %");
  angleField_ = field("Angle");
  tiledSwitch_ = UISwitch::make();
  tiledSwitch_->addTarget(weak.lock(), action, UIControlEventValueChanged);
  row("Tile", tiledSwitch_);
  snapSwitch_ = UISwitch::make();
  snapSwitch_->addTarget(weak.lock(), action, UIControlEventValueChanged);
  row("Snap", snapSwitch_);
  filterSegment_ = std::make_shared<UISegmentedControl>(std::vector<std::string>{"Nearest", "Linear", "Cubic"});
  filterSegment_->addTarget(weak.lock(), action, UIControlEventValueChanged);
  filterSegment_->setFrame(CGRectMake(kInset, top, kWidth - 2 * kInset, kRow - 8));
  root->addSubview(filterSegment_);
}

void IMXformSettings::viewDidLoad() {
  // A negative zero would show as "-0".
  for (float* v : {&angle_, &x_, &y_})
    if (*v == 0) *v = 0;
  // The controls made in loadView take their first values from the members here.
  xField_->setText(shown(x_));
  yField_->setText(shown(y_));
  widthField_->setText(shown(width_));
  heightField_->setText(shown(height_));
  angleField_->setText(shown(angle_));
  tiledSwitch_->setOn(tiled_);
  snapSwitch_->setOn(snap_);
  filterSegment_->setSelectedSegmentIndex(filter_);
  IMStyle::styleSegment(*filterSegment_);
  IMStyle::styleSwitch(*tiledSwitch_);
  IMStyle::styleSwitch(*snapSwitch_);
  for (const auto& f : {xField_, yField_, widthField_, heightField_, angleField_}) IMStyle::styleTextField(*f);
  IMStyle::styleAllLabelsInView(view());
}

// Tells the fields apart by address, so a field not made in loadView gives null and changes no
// value.
float* IMXformSettings::valueFor(const UITextField& field) {
  if (&field == xField_.get()) return &x_;
  if (&field == yField_.get()) return &y_;
  if (&field == widthField_.get()) return &width_;
  if (&field == heightField_.get()) return &height_;
  if (&field == angleField_.get()) return &angle_;
  return nullptr;
}

// The one action behind all the controls, sorted by the sender's type. Each branch stores the new
// value before it runs its block, because the block is handed this object and reads the value from
// it. An unset block is skipped.
void IMXformSettings::fieldChanged(UIControl& sender) {
  if (auto* control = dynamic_cast<UISwitch*>(&sender)) {
    if (control == tiledSwitch_.get()) {
      tiled_ = control->isOn();
      if (tiledChanged_) tiledChanged_(*this);
    } else if (control == snapSwitch_.get()) {
      snap_ = control->isOn();
      if (snapChanged_) snapChanged_(*this);
    }
    return;
  }
  if (auto* segment = dynamic_cast<UISegmentedControl*>(&sender)) {
    // The stored number is the position in loadView's title list: 0 Nearest, 1 Linear, 2 Cubic.
    // Reordering the titles would change what a stored filter means.
    filter_ = int32_t(segment->selectedSegmentIndex());
    if (filterChanged_) filterChanged_(*this);
    return;
  }
  if (auto* field = dynamic_cast<UITextField*>(&sender)) {
    float value = 0;
    float* target = valueFor(*field);
    // The target is tested first, and a failed parse leaves it untouched: "abc" typed over an
    // angle of 45 keeps 45.
    if (target && leadingFloat(field->text(), &value)) *target = value;
    if (change_) change_(*this);
  }
}

bool IMXformSettings::textFieldShouldReturn(UITextField& field) {
  // Giving up focus ends the editing, which fires the field's action and so applies the value;
  // Return needs no code of its own for that. The false turns down the field's default handling of
  // the key.
  field.resignFirstResponder();
  return false;
}
