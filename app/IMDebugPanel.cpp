// The debug panel: a toolbar over a vertical stack of the sRGB row, the
// three memory labels and the two buttons. The controls act on the main
// thread; only the stroke bench works on a worker queue.
#include "app/IMDebugPanel.h"

#include <cstdio>

#include "canvas/SketchView.h"
#include "desktop/IMDesktopViewController.h"
#include "gpu/gpu_metal.h"
#include "gpu/im.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/foundation/ns_formatters.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UIToolbar.h"

namespace {

// The controls ask for more height than the 240-point panel leaves them
// (the stack then shrinks them alike): the memory figures take a smaller
// type than the theme's labels, so every text keeps the height of its
// capitals and descenders.
constexpr CGFloat kPanelToolbarHeight = 44, kStackGap = 10, kFigureFontSize = 12;

IMDebugPanel::MemoryQuery& memoryQuery() {
  static IMDebugPanel::MemoryQuery query;
  return query;
}

std::shared_ptr<UILabel> themedLabel(const std::string& text, CGFloat size = 0) {
  auto label = UILabel::make();
  label->setText(text);
  if (size > 0)
    IMStyle::styleLabel(*label, size);
  else
    IMStyle::styleLabel(*label);
  return label;
}

std::shared_ptr<UIButton> themedButton(const std::string& title) {
  auto button = UIButton::buttonWithType(UIButtonTypeSystem);
  button->setTitle(title, UIControlStateNormal);
  IMStyle::styleButton(*button);
  return button;
}

std::string memoryText(uint64_t bytes, const char* what) {
  return NSByteCountFormatter::stringFromByteCount(static_cast<int64_t>(bytes)) + " " + what;
}

}  // namespace

std::shared_ptr<IMDebugPanel> IMDebugPanel::make(CGRect frame) {
  auto panel = std::make_shared<IMDebugPanel>(frame);
  panel->commonInit();
  panel->setName("debug-panel");
  panel->buildControls();
  panel->setNeedsLayout();
  panel->startTimer();
  return panel;
}

std::shared_ptr<IMDebugPanel> IMDebugPanel::makeWithCoder() {
  auto panel = std::make_shared<IMDebugPanel>(CGRectZero);
  panel->commonInit();
  panel->setName("debug-panel");
  panel->buildControls();
  return panel;
}

IMDebugPanel::IMDebugPanel(CGRect frame) : IMDockPanel(frame) {
  setOpaque(false);
  if (auto bg = IMStyle::color("$body-bg")) setBackgroundColor(bg->colorWithAlphaComponent(0.75));
}

IMDebugPanel::~IMDebugPanel() {
  if (updateTimer_) updateTimer_->invalidate();
}

void IMDebugPanel::buildToolbar() {
  toolbar_ = UIToolbar::make(CGRectMake(0, 0, bounds().size.width, kPanelToolbarHeight));
  IMStyle::styleToolbar(*toolbar_);
  toolbar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  IMDebugPanel* self = this;  // the items live in the panel's own toolbar
  auto space = [] { return UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemFlexibleSpace, nullptr); };
  auto title = UIBarButtonItem::itemWithTitle("Debug", UIBarButtonItemStylePlain, nullptr);
  auto close = UIBarButtonItem::itemWithImage(UIImage::imageNamed("close20"), UIBarButtonItemStylePlain,
                                              [self](UIBarButtonItem&) { self->handleClose(); });
  toolbar_->setItems({space(), title, space(), close});
  addSubview(toolbar_);
}

void IMDebugPanel::buildControls() {
  buildToolbar();
  IMDebugPanel* self = this;  // the controls live in the panel
  auto target = sharedView();
  sRGBLabel_ = themedLabel("sRGB");
  sRGBLabel_->sizeToFit();
  sRGBSwitch_ = UISwitch::make();
  IMStyle::styleSwitch(*sRGBSwitch_);
  sRGBSwitch_->addTarget(
      target, [self](UIControl&, const std::shared_ptr<UIEvent>&) { self->handleSRGBChange(); },
      UIControlEventValueChanged);
  row_ = std::make_shared<UIStackView>(std::vector<std::shared_ptr<UIView>>{sRGBLabel_, sRGBSwitch_});
  row_->setAxis(UILayoutConstraintAxisHorizontal);
  row_->setSpacing(kStackGap);
  row_->setAlignment(UIStackViewAlignmentLeading);
  memAvailLabel_ = themedLabel("", kFigureFontSize);
  memUsedLabel_ = themedLabel("", kFigureFontSize);
  memPeakLabel_ = themedLabel("", kFigureFontSize);
  for (const auto& label : {memAvailLabel_, memUsedLabel_, memPeakLabel_}) label->setTextAlignment(NSTextAlignmentCenter);
  benchButton_ = themedButton("Stroke Bench!");
  benchButton_->addTarget(
      target, [self](UIControl&, const std::shared_ptr<UIEvent>&) { self->handleStrokeBench(); },
      UIControlEventTouchUpInside);
  recordButton_ = themedButton("Start recording");
  recordButton_->addTarget(
      target, [self](UIControl&, const std::shared_ptr<UIEvent>&) { self->handleRecord(); },
      UIControlEventTouchUpInside);
  stack_ = std::make_shared<UIStackView>(std::vector<std::shared_ptr<UIView>>{
      row_, memAvailLabel_, memUsedLabel_, memPeakLabel_, benchButton_, recordButton_});
  stack_->setAxis(UILayoutConstraintAxisVertical);
  stack_->setSpacing(kStackGap);
  stack_->setDistribution(UIStackViewDistributionEqualSpacing);
  stack_->setAlignment(UIStackViewAlignmentCenter);
  addSubview(stack_);
}

void IMDebugPanel::startTimer() {
  std::weak_ptr<UIView> weak = sharedView();
  updateTimer_ = NSTimer::scheduledTimerWithTimeInterval(kRefreshInterval, true, [weak](NSTimer&) {
    if (auto self = std::static_pointer_cast<IMDebugPanel>(weak.lock())) self->refreshMemory();
  });
}

CGSize IMDebugPanel::sizeThatFits(CGSize /*size*/) const { return CGSizeMake(320, 240); }

void IMDebugPanel::layoutSubviews() {
  IMDockPanel::layoutSubviews();
  if (!toolbar_ || !stack_) return;
  CGSize size = bounds().size;
  toolbar_->setFrame(CGRectMake(0, 0, size.width, kPanelToolbarHeight));
  CGFloat top = kPanelToolbarHeight + kStackGap;
  stack_->setFrame(CGRectMake(0, top, size.width, std::max<CGFloat>(0, size.height - top - kStackGap)));
}

void IMDebugPanel::setMemoryQuery(MemoryQuery query) { memoryQuery() = std::move(query); }

void IMDebugPanel::refreshMemory() {
  const auto& query = memoryQuery();
  task_memory_info_s info = query ? query() : task_memory_info();
  memAvailLabel_->setText(memoryText(info.remaining, "available"));
  memUsedLabel_->setText(memoryText(info.resident, "used"));
  memPeakLabel_->setText(memoryText(info.resident_peak, "peak"));
}

void IMDebugPanel::handleSRGBChange() {
  im_set_color_space(sRGBSwitch_->isOn() ? 1 : 0);
  NSNotificationCenter::defaultCenter()->postNotificationName(IMSketchColorSpaceNotification, NSAny());
}

void IMDebugPanel::handleRecord() {
  bool stopping = gpu_capture_is_active();
  if (stopping)
    gpu_capture_stop();
  else
    gpu_capture_start();
  const char* message = stopping ? "Gpu capture done" : "Gpu capture started";
  NSNotificationCenter::defaultCenter()->postNotificationName(
      IMAppDesktopNotification,
      NSAny::dictionary({{"message", NSAny::string(message)}, {"duration", NSAny(1.0)}}));
  recordButton_->setTitle(stopping ? "Start recording" : "Stop recording", UIControlStateNormal);
}
