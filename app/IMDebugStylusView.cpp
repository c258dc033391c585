// The stylus read-out: three rows of caption and value on a translucent
// panel named "debug-stylus".
#include "app/IMDebugStylusView.h"

#include <cstdio>

#include "app/IMStylus.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UILabel.h"

namespace {

constexpr CGFloat kCaptionX = 5, kValueX = 80, kLabelWidth = 75, kRowHeight = 20;
constexpr CGFloat kRows[] = {5, 25, 45};

std::shared_ptr<UILabel> readoutLabel(UIView& parent, const char* text, bool value) {
  auto label = UILabel::make();
  label->setText(text);
  IMStyle::styleLabel(*label);
  if (value) label->setTextAlignment(NSTextAlignmentRight);
  // "Raw pressure" is wider than its 75 points in the theme's font: the
  // captions shrink to show whole.
  label->setAdjustsFontSizeToFitWidth(true);
  label->setMinimumScaleFactor(0.5);
  parent.addSubview(label);
  return label;
}

std::string percent(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%0.0f%%", static_cast<double>(100 * value));
  return text;
}

}  // namespace

std::shared_ptr<IMDebugStylusView> IMDebugStylusView::make() {
  auto view = std::make_shared<IMDebugStylusView>();
  view->commonInit();
  view->setName("debug-stylus");
  view->pressureLabel_ = readoutLabel(*view, "Pressure", false);
  view->pressureValue_ = readoutLabel(*view, "1.0", true);
  view->rawPressureLabel_ = readoutLabel(*view, "Raw pressure", false);
  view->rawPressureValue_ = readoutLabel(*view, "1.0", true);
  view->tiltLabel_ = readoutLabel(*view, "Tilt", false);
  view->tiltValue_ = readoutLabel(*view, "Tilt", true);
  std::weak_ptr<IMDebugStylusView> weak = view;
  view->timer_ = NSTimer::scheduledTimerWithTimeInterval(kInterval, true, [weak](NSTimer&) {
    if (auto self = weak.lock()) self->onTimer();
  });
  return view;
}

IMDebugStylusView::IMDebugStylusView() {
  setOpaque(false);
  if (auto bg = IMStyle::color("$body-bg")) setBackgroundColor(bg->colorWithAlphaComponent(0.75));
}

IMDebugStylusView::~IMDebugStylusView() {
  if (timer_) timer_->invalidate();
}

void IMDebugStylusView::layoutSubviews() {
  IMDockPanel::layoutSubviews();
  const std::shared_ptr<UILabel>* rows[][2] = {
      {&pressureLabel_, &pressureValue_}, {&rawPressureLabel_, &rawPressureValue_}, {&tiltLabel_, &tiltValue_}};
  for (int i = 0; i < 3; ++i) {
    if (*rows[i][0]) (*rows[i][0])->setFrame(CGRectMake(kCaptionX, kRows[i], kLabelWidth, kRowHeight));
    if (*rows[i][1]) (*rows[i][1])->setFrame(CGRectMake(kValueX, kRows[i], kLabelWidth, kRowHeight));
  }
}

CGSize IMDebugStylusView::sizeThatFits(CGSize /*size*/) const { return CGSizeMake(160, 75); }

void IMDebugStylusView::onTimer() {
  auto stylus = IMStylus::shared();
  pressureValue_->setText(percent(stylus->pressure()));
  rawPressureValue_->setText(percent(stylus->rawPressure()));
  tiltValue_->setText(percent(stylus->tilt()));
}

void IMDebugStylusView::willMoveToSuperview(const std::shared_ptr<UIView>& superview) {
  if (superview || !timer_) return;
  timer_->invalidate();
  timer_.reset();
}
