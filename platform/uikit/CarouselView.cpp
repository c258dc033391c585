// Carousel view: options, the window of visible items, the eleven
// arrangements (placementForOffset), perspective and depth order, and the
// drag and tap of the row. The rules are written out in docs/carousel.md.
#include "platform/uikit/CarouselView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/uikit/UITouch.h"

namespace {

// Turns one scroll offset, a fractional item index, into a row of placed item views. Setting the
// offset clamps or wraps it and asks for a layout. The layout pass loads the views around that
// offset through the data source, then gives each its centre, transform, opacity and depth order.
// Drags and taps take the same route by setting a new offset. The item count and width are learned
// during a layout, so before the first one the count is 0 and an offset set then becomes 0.
constexpr long kMaxVisibleItems = 30;
constexpr CGFloat kDragStart = 8;  // points a finger moves before it drags

CGFloat clampUnit(CGFloat v) { return std::clamp<CGFloat>(v, -1, 1); }

bool isCircular(CarouselType t) {
  switch (t) {
    case CarouselType::Rotary:
    case CarouselType::InvertedRotary:
    case CarouselType::Cylinder:
    case CarouselType::InvertedCylinder:
    case CarouselType::Wheel:
    case CarouselType::InvertedWheel:
      return true;
    default:
      return false;
  }
}

bool isCoverFlow(CarouselType t) { return t == CarouselType::CoverFlow || t == CarouselType::CoverFlow2; }
bool isTimeMachine(CarouselType t) {
  return t == CarouselType::TimeMachine || t == CarouselType::InvertedTimeMachine;
}

}  // namespace

CarouselView::CarouselView(CGRect frame) : UIView(frame) { setClipsToBounds(true); }

// Leaves the counting to the next layout: until then count_ and offset_ keep their old values,
// while the views, the reuse pool and the measured width are already gone.
void CarouselView::reloadData() {
  for (auto& [index, view] : views_) view->removeFromSuperview();
  views_.clear();
  reusable_.clear();
  itemWidth_ = 0;
  needsReload_ = true;
  setNeedsLayout();
}

long CarouselView::clampedIndex(long index) const {
  if (count_ <= 0) return 0;
  // The % operator keeps the sign of the index, so the count is added and the remainder taken
  // again: with 5 items, -1 becomes 4.
  if (isWrapEnabled()) return ((index % count_) + count_) % count_;
  return std::clamp<long>(index, 0, count_ - 1);
}

// When wrapping, rounding can reach count_ itself: with 5 items, an offset of 4.6 rounds to 5,
// which is item 0.
long CarouselView::currentItemIndex() const { return clampedIndex(std::lround(offset_)); }

void CarouselView::setCurrentItemIndex(long index) { setScrollOffset(static_cast<CGFloat>(index)); }

void CarouselView::setScrollOffset(CGFloat offset) {
  if (!std::isfinite(offset)) return;
  if (count_ > 0 && isWrapEnabled()) {
    offset = std::fmod(offset, static_cast<CGFloat>(count_));
    if (offset < 0) offset += static_cast<CGFloat>(count_);
  } else {
    offset = std::clamp<CGFloat>(offset, 0, static_cast<CGFloat>(std::max<long>(count_ - 1, 0)));
  }
  offset_ = offset;
  setNeedsLayout();
}

void CarouselView::scrollToItemAtIndex(long index, bool) { setScrollOffset(static_cast<CGFloat>(clampedIndex(index))); }

CGFloat CarouselView::defaultValue(CarouselOption opt) const {
  switch (opt) {
    case CarouselOption::Wrap:
      return isCircular(type_) ? 1 : 0;
    case CarouselOption::VisibleItems: {
      if (isCircular(type_)) return static_cast<CGFloat>(std::min(count_, kMaxVisibleItems));
      if (isTimeMachine(type_)) return 10;
      // A 320 point view with 100 point items at spacing 1 gets ceil(3.2) + 3 = 7 views. Before
      // the first item is measured the step is 1, and the result is capped at 30.
      CGFloat step = std::max<CGFloat>(itemWidth_ * spacing(), 1);
      return std::min<CGFloat>(std::ceil(bounds().size.width / step) + 3, kMaxVisibleItems);
    }
    case CarouselOption::Tilt:
      return isTimeMachine(type_) ? 0.3 : 0.9;
    case CarouselOption::Spacing:
      return isCoverFlow(type_) ? 0.25 : 1;
  }
  return 0;
}

// The delegate is asked on each call and its answer is not stored; a missing delegate or a
// non-finite answer gives the default.
CGFloat CarouselView::option(CarouselOption opt) const {
  CGFloat def = defaultValue(opt);
  auto d = delegate();
  CGFloat v = d ? d->valueForOption(const_cast<CarouselView&>(*this), opt, def) : def;
  return std::isfinite(v) ? v : def;
}

bool CarouselView::isWrapEnabled() const { return option(CarouselOption::Wrap) != 0; }
long CarouselView::numberOfVisibleItems() const {
  return std::clamp<long>(std::lround(option(CarouselOption::VisibleItems)), 0, kMaxVisibleItems);
}
CGFloat CarouselView::tilt() const { return option(CarouselOption::Tilt); }
CGFloat CarouselView::spacing() const {
  // Spacing is asked before the width is known; a non-positive one keeps the default.
  CGFloat v = option(CarouselOption::Spacing);
  return v > 0 ? v : defaultValue(CarouselOption::Spacing);
}

CGFloat CarouselView::offsetOfItem(long index) const {
  CGFloat o = static_cast<CGFloat>(index) - offset_;
  if (count_ > 0 && isWrapEnabled()) {
    CGFloat n = static_cast<CGFloat>(count_);
    // The remainder is taken to the nearest multiple, so the result lies between -n/2 and n/2:
    // with 10 items and the offset at 9, item 0 goes from -9 to 1.
    o = std::remainder(o, n);
  }
  return o;
}

CarouselView::Placement CarouselView::placementForOffset(CGFloat o) const {
  Placement p;
  const CGFloat w = itemWidth_, sp = spacing();
  // At least three places on the ring: with one or two, the tangent of step / 2 below would be
  // close to zero or unbounded.
  const CGFloat n = static_cast<CGFloat>(std::max<long>(count_, 3));
  const CGFloat step = 2 * std::numbers::pi / n;
  switch (type_) {
    case CarouselType::Linear:
      p.x = o * w * sp;
      break;
    case CarouselType::Rotary:
    case CarouselType::InvertedRotary:
    case CarouselType::Cylinder:
    case CarouselType::InvertedCylinder: {
      // Items on a ring seen from the side; the cylinder turns each face with it.
      bool inverted = type_ == CarouselType::InvertedRotary || type_ == CarouselType::InvertedCylinder;
      // The radius at which neighbouring faces meet edge to edge, but no less than half a face.
      // Twelve items of 100 points at spacing 1 give 50 / tan(15°), about 187, which puts a
      // neighbour at x = 93 and z = -25.
      CGFloat r = std::max(w * sp / 2, w * sp / 2 / std::tan(step / 2));
      CGFloat a = o * step;
      p.x = r * std::sin(a);
      p.z = (r * std::cos(a) - r) * (inverted ? -1 : 1);
      if (type_ == CarouselType::Cylinder || type_ == CarouselType::InvertedCylinder) {
        p.scaleX = std::max<CGFloat>(std::abs(std::cos(a)), 0.05);
      }
      if (!inverted && std::cos(a) < 0) p.alpha = 0.5;
      break;
    }
    case CarouselType::Wheel:
    case CarouselType::InvertedWheel: {
      // An upright wheel whose hub is below (above, inverted) the current item.
      CGFloat sign = type_ == CarouselType::Wheel ? 1 : -1;
      CGFloat r = w * sp * n / (2 * std::numbers::pi);
      CGFloat a = o * step;
      p.x = r * std::sin(a);
      p.y = sign * (r - r * std::cos(a));
      p.angle = sign * a;
      break;
    }
    case CarouselType::CoverFlow:
    case CarouselType::CoverFlow2: {
      // The current cover faces the eye; the others stand tilted beside it.
      CGFloat c = clampUnit(type_ == CarouselType::CoverFlow ? o : o * 1.5);
      // The sideways push stops growing once c reaches 1 or -1, and beyond that covers move by o *
      // w * sp alone. For CoverFlow at width 100 and spacing 0.25, offsets 1 and 2 lie at x = 75
      // and 100.
      p.x = o * w * sp + c * w * 0.5;
      p.z = -std::abs(c) * w * 0.5;
      p.scaleX = std::max<CGFloat>(std::cos(c * std::clamp<CGFloat>(tilt(), 0, 1) * std::numbers::pi / 2), 0.05);
      break;
    }
    case CarouselType::TimeMachine:
    case CarouselType::InvertedTimeMachine: {
      // Later items recede up (down, inverted) and away; passed ones fade out towards the eye.
      CGFloat sign = type_ == CarouselType::TimeMachine ? -1 : 1;
      p.y = sign * o * w * tilt();
      p.z = -o * w * sp;
      if (o < 0) p.alpha = std::max<CGFloat>(1 + o, 0);
      break;
    }
  }
  return p;
}

// Offers one pooled view to the data source. That view has already left the pool, so the carousel
// forgets it if the source returns another one. On null nothing is stored, and the item is asked
// for again at the next layout that wants it.
std::shared_ptr<UIView> CarouselView::loadView(long index) {
  auto source = dataSource();
  if (!source) return nullptr;
  std::shared_ptr<UIView> reuse;
  if (!reusable_.empty()) {
    reuse = reusable_.back();
    reusable_.pop_back();
  }
  auto view = source->viewForItemAtIndex(*this, index, reuse);
  if (view) {
    view->setTransform(CGAffineTransformIdentity);
    addSubview(view);
  }
  return view;
}

void CarouselView::loadVisibleViews() {
  auto source = dataSource();
  if (needsReload_) {
    count_ = source ? std::max<long>(source->numberOfItemsInCarousel(*this), 0) : 0;
    needsReload_ = false;
    // The count may have shrunk, so the offset is fitted again: without wrapping, 8 becomes 4 when
    // 5 items are left.
    setScrollOffset(offset_);
  }
  // The default number of visible items depends on the item width, so the current item is loaded
  // ahead of the window to measure it.
  if (itemWidth_ <= 0 && count_ > 0) {
    auto first = loadView(currentItemIndex());
    if (first) {
      itemWidth_ = first->bounds().size.width;
      views_[currentItemIndex()] = first;
    }
  }
  // The window: the visible items nearest to the current one.
  std::vector<long> wanted;
  long visible = std::min(numberOfVisibleItems(), count_);
  long centre = std::lround(offset_);
  // Walks outwards, right side first: centre 5 with four visible gives 5, 6, 4, 7. Past an end the
  // window fills from the other side. When wrapping, both directions can meet on one item, which
  // is then taken once.
  for (long k = 0; static_cast<long>(wanted.size()) < visible && k <= count_; ++k) {
    for (long i : {centre + k, centre - k}) {
      if (k == 0 && i != centre) continue;
      long idx = isWrapEnabled() ? clampedIndex(i) : i;
      if (idx < 0 || idx >= count_ || std::find(wanted.begin(), wanted.end(), idx) != wanted.end()) continue;
      if (static_cast<long>(wanted.size()) < visible) wanted.push_back(idx);
    }
  }
  // Views leaving the window enter the pool before new ones are loaded, so the loop below can
  // reuse them in this pass.
  for (auto it = views_.begin(); it != views_.end();) {
    if (std::find(wanted.begin(), wanted.end(), it->first) == wanted.end()) {
      it->second->removeFromSuperview();
      reusable_.push_back(it->second);
      it = views_.erase(it);
    } else {
      ++it;
    }
  }
  for (long idx : wanted) {
    if (views_.count(idx)) continue;
    if (auto v = loadView(idx)) views_[idx] = v;
  }
}

void CarouselView::placeViews() {
  CGPoint mid = {CGRectGetMidX(bounds()), CGRectGetMidY(bounds())};
  std::vector<std::pair<CGFloat, std::shared_ptr<UIView>>> byDepth;
  for (auto& [index, view] : views_) {
    Placement p = placementForOffset(offsetOfItem(index));
    // Perspective: nearer items are larger and further from the centre.
    CGFloat persp = kEyeDistance / std::max<CGFloat>(kEyeDistance - p.z, 1);
    view->setTransform(CGAffineTransformIdentity);
    // With the eye at 500, a depth of -250 scales by 500 / 750 = 0.67 and a depth of 250 by 2. The
    // distance is held at 1 or more, so an item at or behind the eye neither divides by zero nor
    // flips.
    view->setCenter({mid.x + p.x * persp, mid.y + p.y * persp});
    CGAffineTransform t = CGAffineTransformMakeRotation(p.angle);
    view->setTransform(CGAffineTransformScale(t, p.scaleX * persp, p.scaleY * persp));
    view->setAlpha(p.alpha);
    byDepth.emplace_back(p.z, view);
  }
  std::stable_sort(byDepth.begin(), byDepth.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Going from farthest to nearest leaves the nearest view last in subviews(), the end from which
  // touchesEnded searches. The stable sort keeps equal depths in index order.
  for (auto& [z, view] : byDepth) bringSubviewToFront(view);
}

void CarouselView::layoutSubviews() {
  UIView::layoutSubviews();
  loadVisibleViews();
  placeViews();
}

std::shared_ptr<UIView> CarouselView::itemViewAtIndex(long index) const {
  auto it = views_.find(index);
  return it == views_.end() ? nullptr : it->second;
}

std::vector<long> CarouselView::indexesForVisibleItems() const {
  std::vector<long> out;
  for (const auto& [index, view] : views_) out.push_back(index);
  return out;
}

void CarouselView::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (touches.empty()) return;
  touchStart_ = touches.front()->locationInView(sharedView());
  startOffset_ = offset_;
  dragged_ = false;
}

void CarouselView::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (!touchStart_ || touches.empty() || itemWidth_ <= 0) return;
  CGFloat dx = touches.front()->locationInView(sharedView()).x - touchStart_->x;
  // Once begun, a drag stays a drag even if the finger comes back, so it does not end as a tap.
  if (!dragged_ && std::abs(dx) < kDragStart) return;
  dragged_ = true;
  // Measured from where the touch began, so rounding does not add up over many moves. With 100
  // point items at spacing 1, a finger 50 points to the left takes the offset from 2 to 2.5.
  setScrollOffset(startOffset_ - dx / (itemWidth_ * spacing()));
  layoutIfNeeded();
}

void CarouselView::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (!touchStart_ || touches.empty()) return;
  touchStart_.reset();
  if (dragged_) {
    scrollToItemAtIndex(std::lround(offset_), true);
    return;
  }
  // A tap: the frontmost item view under the finger.
  CGPoint p = touches.front()->locationInView(sharedView());
  const auto& subs = subviews();
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    auto found = std::find_if(views_.begin(), views_.end(), [&](const auto& e) { return e.second == *it; });
    if (found == views_.end() || !(*it)->pointInside(convertPointToView(p, *it), nullptr)) continue;
    // Copied out of the map, because the delegate may reload and empty views_. The scroll comes
    // first, so the delegate finds the new offset in place.
    long index = found->first;
    scrollToItemAtIndex(index, true);
    if (auto d = delegate()) d->didSelectItemAtIndex(*this, index);
    return;
  }
}

void CarouselView::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  touchStart_.reset();
  if (dragged_) scrollToItemAtIndex(std::lround(offset_), true);
}
