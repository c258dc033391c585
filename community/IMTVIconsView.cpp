// Layout works in the strip's own coordinates: the band of kept icons
// starts half a superview left of the offset (never before 0), and an icon
// is made or taken from the reuse set only for indexes outside the range
// placed by the previous layout.
#include "community/IMTVIconsView.h"

#include <cmath>
#include <vector>

#include "community/IMTVDataSource.h"
#include "community/IMTVIcon.h"
#include "platform/uikit/UITapGestureRecognizer.h"

// Shows a long row of icons with few views. A change of offset asks for a layout, and
// layoutSubviews recycles icons outside the band before it fills newly exposed indexes, so the
// views just freed can serve at once. A tap or the end of a fling turns back into an index that
// goes to selectBlock_; scrollTo itself does not call the block.
IMTVIconsView::IMTVIconsView(CGRect frame) : UIScrollView(frame) {}

std::shared_ptr<IMTVIconsView> IMTVIconsView::initWithCoder(CGRect frame) {
  auto strip = std::make_shared<IMTVIconsView>(frame);
  strip->setScrollDelegate(strip);
  return strip;
}

// The maximum as first and the minimum as last make the "already placed" test fail for every
// index, so the next layout fills its whole range again.
void IMTVIconsView::reloadData() {
  queueReusableIconViews();
  firstVisibleIndex_ = kNoneFirst;
  lastVisibleIndex_ = kNoneLast;
  setNeedsLayout();
}

// The placed range is kept, so only the gap is filled. If 20 items had cut the range at 20 and the
// band reaches 22, a longer list adds icons 20 and 21.
void IMTVIconsView::extendData() {
  setNeedsLayout();
  layoutIfNeeded();
}

void IMTVIconsView::scrollTo(uint64_t index) {
  const CGFloat w = thumbSize_.width;
  // Index 10 with 68-point icons in a 320-point strip gives 680 + 34 - 160 = 554. Index 0 gives
  // -126, which is passed on as it is.
  const auto target = static_cast<float>(CGFloat(index) * w + w / 2 - bounds().size.width / 2);
  const bool near = std::fabs(contentOffset().x - target) < superviewWidth();
  setContentOffset(CGPointMake(target, 0), near);
}

std::shared_ptr<IMTVIcon> IMTVIconsView::dequeueReusableIconView() {
  if (reusableViews_.empty()) return nullptr;
  auto icon = *reusableViews_.begin();
  reusableViews_.erase(reusableViews_.begin());
  return icon;
}

void IMTVIconsView::queueReusableIconViews() {
  // A copy, because recycle() takes views out of the superview during the walk.
  const std::vector<std::shared_ptr<UIView>> views = subviews();
  for (const auto& view : views)
    if (auto icon = std::dynamic_pointer_cast<IMTVIcon>(view)) recycle(icon);
}

void IMTVIconsView::recycle(const std::shared_ptr<IMTVIcon>& icon) {
  // The set takes its share of the icon before the superview gives up its own.
  reusableViews_.insert(icon);
  icon->removeFromSuperview();
}

void IMTVIconsView::iconTapped(UIGestureRecognizer& recognizer) {
  auto view = recognizer.view();
  if (recognizer.state() != UIGestureRecognizerStateEnded || !selectBlock_ || !view) return;
  selectBlock_(static_cast<int32_t>(view->tag()));
}

bool IMTVIconsView::pointInside(CGPoint p, const std::shared_ptr<UIEvent>&) const {
  return p.y >= 0 && p.y < bounds().size.height;
}

void IMTVIconsView::scrollViewDidEndDecelerating(UIScrollView&) {
  if (!selectBlock_) return;
  // The reverse of scrollTo: offset 554 in a 320-point strip gives 714 / 68 = 10.5, cut to index
  // 10.
  selectBlock_(static_cast<int32_t>((contentOffset().x + bounds().size.width / 2) / thumbSize_.width));
}

CGFloat IMTVIconsView::superviewWidth() const {
  auto parent = superview();
  return parent ? parent->bounds().size.width : bounds().size.width;
}

std::shared_ptr<IMTVIcon> IMTVIconsView::makeIcon() {
  auto icon = IMTVIcon::initWithFrame(CGRectMake(0, 0, thumbSize_.width, thumbSize_.height));
  // The strip holds the icon and the icon its recognizer, so a strong capture would close an
  // ownership cycle.
  std::weak_ptr<IMTVIconsView> weak = std::static_pointer_cast<IMTVIconsView>(sharedView());
  icon->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(nullptr, [weak](UIGestureRecognizer& g) {
    if (auto strip = weak.lock()) strip->iconTapped(g);
  }));
  return icon;
}

void IMTVIconsView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  auto source = dataSource();
  const CGFloat w = thumbSize_.width, h = thumbSize_.height, superW = superviewWidth();
  const CGFloat left = std::max<CGFloat>(0, contentOffset().x - superW / 2);
  // Without a source the count is 0, which also caps the range below at 0, so the loop never
  // reaches the null source.
  const auto n = static_cast<int32_t>(source ? source->numberOfPhotos() : 0);
  setContentSize(CGSizeMake(w * n, h));

  const CGRect band = CGRectMake(left - w, bounds().origin.y, superW + w + h, bounds().size.height);
  const std::vector<std::shared_ptr<UIView>> views = subviews();
  for (const auto& view : views) {
    auto icon = std::dynamic_pointer_cast<IMTVIcon>(view);
    if (icon && !CGRectIntersectsRect(icon->frame(), band)) recycle(icon);
  }

  const int64_t first = left / w > 0 ? static_cast<int64_t>(left / w) : 0;
  // One past the last index to place. With offset 1000 and a superview 768 wide, left is 616,
  // first is 9 and last is 1520 / 68 = 22, so 9 to 21 are wanted.
  const int64_t last = std::min<int64_t>(static_cast<int64_t>((left + superW + 2 * w) / w), n);
  for (int64_t i = first; i < last; ++i) {
    if (i >= firstVisibleIndex_ && i < lastVisibleIndex_) continue;
    auto icon = dequeueReusableIconView();
    if (!icon) icon = makeIcon();
    icon->setImageUrl(source->imageUrlForSketchAtIndex(static_cast<uint64_t>(i)));
    icon->setFrame(CGRectMake(static_cast<float>(i * w), 8, w, h));
    // iconTapped reads the index back from this tag, so a reused icon needs it set anew.
    icon->setTag(static_cast<long>(i));
    addSubview(icon);
  }
  // Stored only after the loop, which compares against the range of the previous layout.
  firstVisibleIndex_ = first;
  lastVisibleIndex_ = last;
}
