/*
 * Lines up the visible arranged views along one axis by setting their frames. Each view's length
 * comes from a constraint, its intrinsic size or a nested stack's fitting size; distribute then
 * shares out the space left over, and layoutSubviews places the views one after another. Changes
 * to the arrangement only mark this stack and its ancestors for layout, so frames move at the next
 * layout pass. Measuring and layout use the same length and gap helpers, which keeps a nested
 * stack's requested size in step with what it lays out.
 */
#include "platform/uikit/UIStackView.h"

#include <algorithm>
#include <optional>

#include "platform/uikit/NSLayoutConstraint.h"

namespace {

// The width (or height) an equality constraint of the view itself or of an
// ancestor fixes for it: a constant, or a multiple of another view's
// current width or height.
std::optional<CGFloat> constrainedLength(const UIView& view, bool horizontal) {
  const NSLayoutAttribute wanted = horizontal ? NSLayoutAttributeWidth : NSLayoutAttributeHeight;
  // The view's own constraints come first, then each ancestor's, and the first usable match wins.
  for (const UIView* v = &view; v; v = v->superview().get()) {
    for (const auto& c : v->constraints()) {
      if (c->relation() != NSLayoutRelationEqual || c->firstAttribute() != wanted || !c->first().refersTo(&view))
        continue;
      if (c->second().isNone()) return c->constant();
      auto other = c->second().view.lock();
      // A constraint tying the view to itself, such as an aspect ratio, can't fix a length here
      // and is skipped, as is one whose other view is gone.
      if (!other || other.get() == &view) continue;
      // Reads the other view's current bounds, so the result is only as fresh as that view's last
      // layout. Half of a 200-point width plus 10 gives 110.
      if (c->secondAttribute() == NSLayoutAttributeWidth)
        return c->multiplier() * other->bounds().size.width + c->constant();
      if (c->secondAttribute() == NSLayoutAttributeHeight)
        return c->multiplier() * other->bounds().size.height + c->constant();
    }
  }
  return std::nullopt;
}

// The view's own length along an axis, or -1 when it has none: its
// constraint, its intrinsic size, or what a nested stack asks for.
CGFloat ownLength(const UIView& view, bool horizontal) {
  // Clamped at zero because a negative result means "no length of its own" to the callers.
  if (auto fixed = constrainedLength(view, horizontal)) return std::max<CGFloat>(0, *fixed);
  CGSize intrinsic = view.intrinsicContentSize();
  CGFloat l = horizontal ? intrinsic.width : intrinsic.height;
  if (l >= 0) return l;
  // This recurses through nested stacks, each adding up its own arranged views.
  if (auto stack = dynamic_cast<const UIStackView*>(&view)) {
    CGSize fit = stack->systemLayoutSizeFittingSize(CGSizeZero);
    return horizontal ? fit.width : fit.height;
  }
  return UIViewNoIntrinsicMetric;
}

// The view's size across the stack: its own length, else what it says fits.
CGFloat acrossLength(const UIView& view, bool horizontalAcross) {
  CGFloat l = ownLength(view, horizontalAcross);
  if (l >= 0) return l;
  CGSize fit = view.sizeThatFits(view.bounds().size);
  return horizontalAcross ? fit.width : fit.height;
}

// Widens the gaps by `extra` in all, evening them out: the gaps end equal
// where their least sizes allow, and none is narrower than its least size.
void spreadEqually(std::vector<CGFloat>& gaps, CGFloat extra) {
  if (gaps.empty()) return;
  CGFloat total = extra;
  for (CGFloat g : gaps) total += g;
  // The common size of the gaps not held wider by their least size.
  std::vector<bool> held(gaps.size(), false);
  // Gaps of 10, 10 and 60 with 10 extra total 90, so the first common size is 30. The 60 gap is
  // wider and is held, leaving 30 for the other two, or 15 each. Held gaps are never released, so
  // the loop ends after at most one pass per gap plus a last one without changes.
  CGFloat common = 0;
  for (bool changed = true; changed;) {
    changed = false;
    CGFloat rest = total;
    size_t free = 0;
    for (size_t i = 0; i < gaps.size(); ++i) {
      if (held[i]) rest -= gaps[i];
      else ++free;
    }
    common = free ? rest / free : 0;
    for (size_t i = 0; i < gaps.size(); ++i) {
      if (!held[i] && gaps[i] > common) held[i] = changed = true;
    }
  }
  for (size_t i = 0; i < gaps.size(); ++i) {
    if (!held[i]) gaps[i] = common;
  }
}

}  // namespace

// The views are only stored here; layoutSubviews makes them subviews.
UIStackView::UIStackView(const std::vector<std::shared_ptr<UIView>>& arranged) : arranged_(arranged) {}

void UIStackView::addArrangedSubview(const std::shared_ptr<UIView>& view) { insertArrangedSubview(view, arranged_.size()); }

void UIStackView::insertArrangedSubview(const std::shared_ptr<UIView>& view, size_t index) {
  if (!view) return;
  // Removing the view first makes a repeated insert a move, and the index then counts positions in
  // the list without it. For A, B, C, inserting A at 3 is capped to 2 and gives B, C, A.
  arranged_.erase(std::remove(arranged_.begin(), arranged_.end(), view), arranged_.end());
  arranged_.insert(arranged_.begin() + static_cast<std::ptrdiff_t>(std::min(index, arranged_.size())), view);
  if (view->superview().get() != this) addSubview(view);
  invalidateArrangement();
}

void UIStackView::removeArrangedSubview(const std::shared_ptr<UIView>& view) {
  arranged_.erase(std::remove(arranged_.begin(), arranged_.end(), view), arranged_.end());
  // The view stays a subview; only its place in the arrangement ends. Its spacing is keyed by raw
  // pointer, so the entry is dropped along with it.
  customSpacing_.erase(view.get());
  invalidateArrangement();
}

void UIStackView::setCustomSpacing(CGFloat spacing, const std::shared_ptr<UIView>& afterView) {
  if (!afterView) return;
  customSpacing_[afterView.get()] = spacing;
  invalidateArrangement();
}

CGFloat UIStackView::customSpacingAfterView(const std::shared_ptr<UIView>& view) const { return gapAfter(view.get()); }

CGFloat UIStackView::gapAfter(const UIView* view) const {
  auto it = customSpacing_.find(view);
  return it == customSpacing_.end() ? spacing_ : it->second;
}

void UIStackView::subviewDidChangeHidden(UIView& view) {
  for (auto& a : arranged_) {
    // Hiding matters only for arranged views, because other subviews take no part in the layout.
    if (a.get() == &view) return invalidateArrangement();
  }
}

void UIStackView::invalidateArrangement() {
  setNeedsLayout();
  // An enclosing stack's layout depends on this one's fitting size, so the mark climbs through
  // directly nested stacks. It stops after the first ancestor that isn't a stack, which is marked
  // too.
  for (auto p = superview(); p; p = p->superview()) {
    p->setNeedsLayout();
    if (!dynamic_cast<UIStackView*>(p.get())) break;
  }
}

// The target size is ignored: the result is what the content asks for. Views of 30 and 50 with a
// spacing of 8 give 88 along the axis, and the largest cross size gives the other dimension.
CGSize UIStackView::systemLayoutSizeFittingSize(CGSize) const {
  const bool horizontal = axis_ == UILayoutConstraintAxisHorizontal;
  CGFloat along = 0, across = 0;
  const UIView* last = nullptr;
  for (auto& v : arranged_) {
    if (v->isHidden()) continue;
    // The gap is added only once another visible view follows, so hidden views bring no gap and
    // none trails at the end.
    if (last) along += gapAfter(last);
    along += std::max<CGFloat>(0, ownLength(*v, horizontal));
    across = std::max(across, acrossLength(*v, !horizontal));
    last = v.get();
  }
  if (marginsRelative_) {
    UIEdgeInsets m = layoutMargins();
    along += horizontal ? m.left + m.right : m.top + m.bottom;
    across += horizontal ? m.top + m.bottom : m.left + m.right;
  }
  return horizontal ? CGSizeMake(along, across) : CGSizeMake(across, along);
}

void UIStackView::layoutSubviews() {
  UIView::layoutSubviews();
  for (auto& v : arranged_) {
    // Attaches views given to the constructor, and brings back any that have since moved to
    // another parent.
    if (v->superview().get() != this) addSubview(v);
  }
  std::vector<std::shared_ptr<UIView>> shown;
  for (auto& v : arranged_) {
    if (!v->isHidden()) shown.push_back(v);
  }
  // distribute divides by the number of views and reads the last one, so it must not get an empty
  // list.
  if (shown.empty()) return;
  bool horizontal = axis_ == UILayoutConstraintAxisHorizontal;
  CGRect b = marginsRelative_ ? UIEdgeInsetsInsetRect(bounds(), layoutMargins()) : bounds();
  CGFloat length = horizontal ? b.size.width : b.size.height;
  CGFloat across = horizontal ? b.size.height : b.size.width;
  std::vector<CGFloat> lengths, gaps;
  distribute(shown, length, lengths, gaps);
  CGFloat pos = horizontal ? b.origin.x : b.origin.y;
  for (size_t i = 0; i < shown.size(); ++i) {
    CGFloat size = alignment_ == UIStackViewAlignmentFill ? across : acrossLength(*shown[i], !horizontal);
    CGFloat start = horizontal ? b.origin.y : b.origin.x;
    // Centring a view of 40 in 100 starts it 30 in; trailing starts it 60 in. Other alignments
    // keep the leading edge.
    if (alignment_ == UIStackViewAlignmentCenter) start += (across - size) / 2;
    if (alignment_ == UIStackViewAlignmentTrailing) start += across - size;
    shown[i]->setFrame(horizontal ? CGRectMake(pos, start, lengths[i], size) : CGRectMake(start, pos, size, lengths[i]));
    // There is one gap fewer than there are views, so the last view must not read one.
    pos += lengths[i] + (i + 1 < shown.size() ? gaps[i] : 0);
  }
}

void UIStackView::distribute(const std::vector<std::shared_ptr<UIView>>& shown, CGFloat length,
                             std::vector<CGFloat>& lengths, std::vector<CGFloat>& gaps) const {
  const bool horizontal = axis_ == UILayoutConstraintAxisHorizontal;
  gaps.clear();
  for (size_t i = 0; i + 1 < shown.size(); ++i) gaps.push_back(gapAfter(shown[i].get()));
  CGFloat free = length;
  // What the gaps leave for the views; negative when the gaps alone exceed the length.
  for (CGFloat g : gaps) free -= g;
  lengths.assign(shown.size(), 0);
  if (distribution_ == UIStackViewDistributionFillEqually) {
    // Own lengths play no part here: 320 points with two gaps of 10 give three views 100 each.
    std::fill(lengths.begin(), lengths.end(), free / shown.size());
    return;
  }
  size_t flexible = 0;
  CGFloat own = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    lengths[i] = ownLength(*shown[i], horizontal);
    if (lengths[i] < 0) ++flexible;
    else own += lengths[i];
  }
  free -= own;
  // Views without a length of their own share the free space equally, whatever the remaining
  // distributions say, so the gaps keep their set sizes.
  if (flexible) {
    for (auto& l : lengths) {
      if (l < 0) l = std::max<CGFloat>(0, free / flexible);
    }
  } else if (distribution_ == UIStackViewDistributionEqualSpacing) {
    if (free < 0) {
      // Too little room shrinks the views in proportion and leaves the gaps alone: lengths
      // totalling 200 with 50 missing are scaled by 0.75. The check on own avoids dividing by
      // zero.
      const CGFloat scale = own > 0 ? std::max<CGFloat>(0, own + free) / own : 0;
      for (auto& l : lengths) l *= scale;
    } else {
      spreadEqually(gaps, free);
    }
  } else {
    // Without flexible views the last one takes what is left.
    lengths.back() += std::max<CGFloat>(0, free);
  }
}
