// The recording options dialog: its layout (caption, control, size label
// under the bar of its navigation controller) and its scale per segment,
// worked out from the canvas height each time it is needed.
#include "live/RecorderOptions.h"

#include <algorithm>
#include <cmath>

#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_format.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISegmentedControl.h"

namespace {

// Offers three recording sizes and hands the scale of the chosen one to beginBlock_. loadView
// places the views, then viewDidLoad fills the control, restores the stored choice and writes the
// label, which later follows taps and rotation. The segment index is what is stored between uses;
// the factors are derived from canvasSize_.
constexpr CGFloat kMargin = 20;

std::string Lo(const std::string& key) { return NSLocalizedString(key, ""); }

}  // namespace

// Saving here stores the choice however the dialog was left, by Cancel or by recording.
RecorderOptions::~RecorderOptions() { settingsSave(); }

// Caps the height at 1080, 720 or 480 and never enlarges. A canvas 1536 high gives about 0.703,
// 0.469 and 0.3125; one 600 high gives 1, 1 and 0.8. The order must match the segment titles in
// viewDidLoad.
std::array<float, 3> RecorderOptions::scales() const {
  const double h = canvasSize_.height;
  return {float(std::min(1080.0 / h, 1.0)), float(std::min(720.0 / h, 1.0)), float(std::min(480.0 / h, 1.0))};
}

void RecorderOptions::loadView() {
  const CGFloat w = kPreferredSize.width;
  auto root = UIView::make(CGRectMake(0, 0, w, kPreferredSize.height));
  resolutionLabel_ = UILabel::make(CGRectMake(kMargin, 24, w - 2 * kMargin, 24));
  // These two segments are placeholders that viewDidLoad replaces with the real three.
  sizeControl_ = std::make_shared<UISegmentedControl>(std::vector<std::string>{"1", "2"});
  sizeControl_->setFrame(CGRectMake(kMargin, 60, w - 2 * kMargin, 32));
  sizeLabel_ = UILabel::make(CGRectMake(kMargin, 108, w - 2 * kMargin, 24));
  sizeLabel_->setTextAlignment(NSTextAlignmentCenter);
  for (const auto& v : std::vector<std::shared_ptr<UIView>>{resolutionLabel_, sizeControl_, sizeLabel_}) {
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(v);
  }
  setView(root);
}

void RecorderOptions::viewDidLoad() {
  std::weak_ptr<RecorderOptions> weak = std::static_pointer_cast<RecorderOptions>(shared_from_this());
  resolutionLabel_->setText(Lo("Resolution"));
  sizeControl_->removeAllSegments();
  const char* const titles[] = {"High", "Medium", "Low"};
  for (size_t i = 0; i < 3; ++i) sizeControl_->insertSegmentWithTitle(Lo(titles[i]), i);
  // Medium stands unless settingsLoad finds a usable stored index.
  sizeControl_->setSelectedSegmentIndex(1);
  // The screen owns the control, so a strong capture here would form a cycle and the destructor,
  // which saves the choice, would not run.
  sizeControl_->addTarget(nullptr, [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
    if (auto s = weak.lock()) s->sizeChanged();
  }, UIControlEventValueChanged);
  IMStyle::styleAllLabelsInView(view());
  IMStyle::styleAllButtonsInView(view());
  IMStyle::styleSegment(*sizeControl_);
  setEdgesForExtendedLayout(UIRectEdgeNone);
  // Needs the three segments in place, because the stored index is checked against their count.
  // The label is written afterwards so that it shows the restored size.
  settingsLoad();
  updateSizeLabel();
  setTitle(Lo("Record"));
  navigationItem().setLeftBarButtonItem(
      UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemCancel, [weak](UIBarButtonItem&) {
        if (auto s = weak.lock()) s->cancelTapped();
      }));
  navigationItem().setRightBarButtonItem(
      UIBarButtonItem::itemWithTitle(Lo("Start recording"), UIBarButtonItemStyleDone, [weak](UIBarButtonItem&) {
        if (auto s = weak.lock()) s->recordTapped();
      }));
}

void RecorderOptions::cancelTapped() { dismissViewControllerAnimated(true); }

void RecorderOptions::recordTapped() {
  const long index = sizeControl_ ? sizeControl_->selectedSegmentIndex() : 1;
  const auto all = scales();
  // The clamp keeps the lookup inside the array: an index of -1, meaning no selection, records at
  // High. The dialog does not dismiss itself here.
  if (beginBlock_) beginBlock_(all[size_t(std::clamp(index, 0L, 2L))]);
}

void RecorderOptions::sizeChanged() { updateSizeLabel(); }
void RecorderOptions::orientationChanged() { updateSizeLabel(); }
void RecorderOptions::didRotateFromInterfaceOrientation() { updateSizeLabel(); }

// A stored value that is not a number, or lies outside 0 to 2 with the three segments, is ignored
// and the current selection stays.
void RecorderOptions::settingsLoad() {
  const NSAny stored = NSUserDefaults::standardUserDefaults()->objectForKey("recPrefSize");
  if (!stored.isNumber() || !sizeControl_) return;
  const int64_t index = stored.integerValue();
  if (index >= 0 && index < int64_t(sizeControl_->numberOfSegments())) sizeControl_->setSelectedSegmentIndex(long(index));
}

void RecorderOptions::settingsSave() {
  if (sizeControl_) NSUserDefaults::standardUserDefaults()->setInteger(sizeControl_->selectedSegmentIndex(), "recPrefSize");
}

// Adding 0.5 before the floor rounds to the nearest whole number. A 2048 by 1536 canvas at Medium
// has a scale of 0.46875 and shows 960 by 720. The early return covers a rotation that arrives
// before the views exist.
void RecorderOptions::updateSizeLabel() {
  if (!sizeLabel_ || !sizeControl_) return;
  const long index = std::clamp(sizeControl_->selectedSegmentIndex(), 0L, 2L);
  const double c = scales()[size_t(index)];
  const float w = std::floor(float(canvasSize_.width * c + 0.5));
  const float h = std::floor(float(canvasSize_.height * c + 0.5));
  sizeLabel_->setText(ns_format("%s: %0.0f, %s: %0.0f", Lo("Width").c_str(), double(w), Lo("Height").c_str(), double(h)));
}
