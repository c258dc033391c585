// The curves strip: its eight previews and their row.
#include "panels/IMCardCurves.h"

#include "panels/CurvesPreview.h"
#include "platform/uikit/UIScrollView.h"

namespace {
// Indexed by target number, so the order must follow the br_curve_target values.
const char* const kNames[br_curve_targets] = {"Flow", "Size", "Scatter", "Rotation",
                                              "Texture", "Movement", "Paint", "Carry"};
}  // namespace

// The constructor leaves the previews null and build() fills them; the other methods use them
// unchecked, so a strip must be made here.
std::shared_ptr<IMCardCurves> IMCardCurves::initWithFrame(CGRect frame) {
  auto strip = std::make_shared<IMCardCurves>(frame);
  strip->build();
  return strip;
}

void IMCardCurves::build() {
  setOpaque(false);
  setBackgroundColor(nullptr);
  scrollView_ = UIScrollView::make(bounds());
  scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(scrollView_);
  for (int t = 0; t < br_curve_targets; ++t) {
    previews_[t] = CurvesPreview::initWithName(kNames[t]);
    scrollView_->addSubview(previews_[t]);
  }
}

NSAny IMCardCurves::curvesForType(int target) const {
  // An unknown target reads as nil, and setCurves ignores it.
  if (target < 0 || target >= br_curve_targets) return NSAny();
  return previews_[target]->dict();
}

void IMCardCurves::setCurves(const NSAny& curves, int target) {
  if (target < 0 || target >= br_curve_targets) return;
  previews_[target]->setDict(curves.isNil() ? NSAny::null() : curves);
}

void IMCardCurves::setHasMixing(bool has) {
  if (has == hasMixing_) return;
  hasMixing_ = has;
  setNeedsLayout();
}

void IMCardCurves::setHasTexture(bool has) {
  if (has == hasTexture_) return;
  hasTexture_ = has;
  setNeedsLayout();
}

void IMCardCurves::setUpdateBlock(std::function<void()> block) {
  updateBlock_ = block;
  // Each preview keeps the same block, and updateBlock_ holds it for the getter.
  for (auto& p : previews_) p->setUpdateBlock(block);
}

void IMCardCurves::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat H = bounds().size.height;
  CGFloat x = kGap;
  for (int t = 0; t < br_curve_targets; ++t) {
    const bool texture = t == br_curve_target_pattern || t == br_curve_target_movement;
    const bool mixing = t == br_curve_target_paint || t == br_curve_target_carry;
    const bool shown = (!texture || hasTexture_) && (!mixing || hasMixing_);
    previews_[t]->setHidden(!shown);
    // Skipping before x advances closes the gap a hidden preview would leave.
    if (!shown) continue;
    // In a strip 73 high each preview is 73 × 63, and they start at x = 5, 83, 161 and so on.
    previews_[t]->setFrame(CGRectMake(x, kGap, H, H - 2 * kGap));
    x += H + kGap;
  }
  scrollView_->setFrame(bounds());
  // x already includes the gap after the last preview: 5 + 8 × 78 = 629 with all eight shown, 473
  // without the two texture ones.
  scrollView_->setContentSize(CGSizeMake(x, H));
}
