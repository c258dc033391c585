#include "toolsettings/SimpleToolPanel.h"

#include <cstdio>

#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UISwitch.h"
#include "toolsettings/IMBrushPreview.h"

namespace {

constexpr CGFloat kCaptionWidth = 90;
constexpr CGFloat kValueWidth = 56;
constexpr CGFloat kMargin = 8;

std::string format_float(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

SimpleToolPanel::SimpleToolPanel(std::shared_ptr<BrushSettingsBase> settings, bool withPreview)
    : BrushSettingsPanel(std::move(settings)), withPreview_(withPreview) {}

SimpleToolPanel::~SimpleToolPanel() {
  NSNotificationCenter::defaultCenter()->removeObserver(static_cast<const UIViewController*>(this));
}

std::string SimpleToolPanel::percent(float value) { return format_float("%0.0f%%", value * 100.0); }

std::string SimpleToolPanel::tenths(float value) { return format_float("%0.1f", value); }

void SimpleToolPanel::setValueTitle(UIButton& label, const std::string& title) {
  label.setTitle(title, UIControlStateNormal);
  label.setTitle(title, UIControlStateHighlighted);
}

void SimpleToolPanel::moveSlider(UISlider& slider, float value) {
  if (slider.value() != value) slider.setValue(value);
}

void SimpleToolPanel::redrawPreview() {
  if (brushPreview_) brushPreview_->setNeedsDisplay();
}

// The rows are built first into an unsized column, which then fixes the
// view's height: a panel is exactly as tall as its rows.
void SimpleToolPanel::loadView() {
  rows_ = UIView::make(CGRectMake(0, 0, kWidth, 0));
  nextRowTop_ = 0;
  buildRows();
  const CGFloat top = withPreview_ ? kPreviewHeight : 0;
  rows_->setFrame(CGRectMake(0, top, kWidth, nextRowTop_ + kMargin));
  auto root = UIView::make(CGRectMake(0, 0, kWidth, top + nextRowTop_ + kMargin));
  root->setBackgroundColor(IMStyle::color("$body-bg"));
  setView(root);
  if (withPreview_) {
    brushPreview_ = IMBrushPreview::make(CGRectMake(0, 0, kWidth, kPreviewHeight));
    root->addSubview(brushPreview_);
    setPreviewView(brushPreview_);
  }
  root->addSubview(rows_);
  setPresetsView(rows_);
}

void SimpleToolPanel::viewDidLoad() {
  BrushSettingsPanel::viewDidLoad();
  IMStyle::styleAllButtonLabelsInView(view());
  IMStyle::styleAllLabelsInView(view());
  updateControls();
  updateLabels();
  observeSettings();
}

// Size and opacity changed from elsewhere (the stylus buttons) move the
// controls; the notification's object is the new value, not the sender.
void SimpleToolPanel::observeSettings() {
  auto center = NSNotificationCenter::defaultCenter();
  std::weak_ptr<UIViewController> weak = sharedController();
  for (const char* name : {IMBrushSizeChangedNotification, IMBrushOpacityChangedNotification}) {
    center->addObserver(sharedController(), name, NSAny(), [weak](const NSNotification&) {
      auto self = std::static_pointer_cast<SimpleToolPanel>(weak.lock());
      if (!self) return;
      self->updateControls();
      self->redrawPreview();
      self->updateLabels();
    });
  }
}

void SimpleToolPanel::connect(UIControl& control, void (SimpleToolPanel::*changed)()) {
  std::weak_ptr<UIViewController> weak = sharedController();
  control.addTarget(
      nullptr,
      [weak, changed](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto self = std::static_pointer_cast<SimpleToolPanel>(weak.lock())) (self.get()->*changed)();
      },
      UIControlEventValueChanged);
}

void SimpleToolPanel::addRow(const std::shared_ptr<UIView>& control) {
  control->setFrame(CGRectMake(kMargin, nextRowTop_ + 4, kWidth - 2 * kMargin, kRowHeight - 8));
  rows_->addSubview(control);
  nextRowTop_ += kRowHeight;
}

SimpleToolPanel::SliderRow SimpleToolPanel::addSliderRow(const std::string& caption, std::shared_ptr<UISlider> slider,
                                                         float min, float max, void (SimpleToolPanel::*changed)()) {
  SliderRow row{UIButton::buttonWithType(UIButtonTypeCustom), std::move(slider),
                UIButton::buttonWithType(UIButtonTypeCustom)};
  row.caption->setTitle(NSLocalizedString(caption, ""), UIControlStateNormal);
  row.caption->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
  row.slider->setMinimumValue(min);
  row.slider->setMaximumValue(max);
  connect(*row.slider, changed);
  const CGFloat y = nextRowTop_;
  row.caption->setFrame(CGRectMake(kMargin, y, kCaptionWidth, kRowHeight));
  row.slider->setFrame(CGRectMake(kMargin + kCaptionWidth, y, kWidth - 3 * kMargin - kCaptionWidth - kValueWidth,
                                  kRowHeight));
  row.value->setFrame(CGRectMake(kWidth - kMargin - kValueWidth, y, kValueWidth, kRowHeight));
  row.value->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  for (const std::shared_ptr<UIView>& v : {std::static_pointer_cast<UIView>(row.caption),
                                           std::static_pointer_cast<UIView>(row.slider),
                                           std::static_pointer_cast<UIView>(row.value)})
    rows_->addSubview(v);
  nextRowTop_ += kRowHeight;
  return row;
}

SimpleToolPanel::SwitchRow SimpleToolPanel::addSwitchRow(const std::string& caption,
                                                         void (SimpleToolPanel::*changed)()) {
  SwitchRow row{UILabel::make(), UISwitch::make()};
  row.caption->setText(NSLocalizedString(caption, ""));
  IMStyle::styleLabel(*row.caption, 17);
  connect(*row.control, changed);
  const CGFloat y = nextRowTop_;
  row.caption->setFrame(CGRectMake(kMargin, y, kWidth - 3 * kMargin - 51, kRowHeight));
  row.control->setFrame(CGRectMake(kWidth - kMargin - 51, y + (kRowHeight - 31) / 2, 51, 31));
  IMStyle::styleSwitch(*row.control);
  rows_->addSubview(row.caption);
  rows_->addSubview(row.control);
  nextRowTop_ += kRowHeight;
  return row;
}
