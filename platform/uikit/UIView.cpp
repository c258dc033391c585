#include "platform/uikit/UIView.h"

#include <algorithm>

#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIInteraction.h"
#include "platform/uikit/UIWindow.h"

UIView::UIView(CGRect frame) : layer_(std::make_shared<CALayer>()) { layer_->setFrame(frame); }

UIView::~UIView() {
  for (auto& sub : subviews_) {
    sub->superview_.reset();
    sub->parent_ = nullptr;
  }
}

// ---------------------------------------------------------------- geometry

CGRect UIView::frame() const { return layer_->frame(); }

void UIView::setFrame(CGRect frame) {
  CGSize old = bounds().size;
  layer_->setFrame(frame);
  sizeMayHaveChanged(old);
}

void UIView::setBounds(CGRect b) {
  CGSize old = bounds().size;
  layer_->setBounds(CGRectStandardize(b));
  sizeMayHaveChanged(old);
}

void UIView::sizeMayHaveChanged(CGSize oldSize) {
  CGSize size = bounds().size;
  if (size.width == oldSize.width && size.height == oldSize.height) return;
  resizeSubviewsWithOldSize(oldSize);
  setNeedsLayout();
}

void UIView::setBackgroundColor(std::shared_ptr<UIColor> color) {
  backgroundColor_ = std::move(color);
  layer_->setBackgroundColor(backgroundColor_ ? backgroundColor_->CGColor() : nullptr);
}

std::shared_ptr<UIColor> UIView::tintColor() const {
  if (tintColor_) return tintColor_;
  if (auto s = superview()) return s->tintColor();
  return UIColor::colorWithRed(0, 122.0 / 255, 1, 1);  // the system tint
}

std::shared_ptr<UIView> UIView::viewWithTag(long tag) {
  if (tag_ == tag) return sharedView();
  for (auto& sub : subviews_) {
    if (auto found = sub->viewWithTag(tag)) return found;
  }
  return nullptr;
}

// ---------------------------------------------------------------- hierarchy

std::shared_ptr<UIWindow> UIView::window() const {
  auto s = superview();
  return s ? s->window() : nullptr;
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) { insertSubview(view, subviews_.size()); }

void UIView::insertSubview(const std::shared_ptr<UIView>& view, size_t index) {
  if (!view || view.get() == this) return;
  auto keep = view;
  if (keep->superview().get() == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), keep);
    size_t from = static_cast<size_t>(it - subviews_.begin());
    subviews_.erase(it);
    if (index > from) --index;
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    return;
  }
  attachSubview(keep, index);
}

void UIView::attachSubview(const std::shared_ptr<UIView>& view, size_t index) {
  auto newWindow = window();
  if (auto w = std::dynamic_pointer_cast<UIWindow>(sharedView())) newWindow = w;
  auto oldWindow = view->window();
  view->willMoveToSuperview(sharedView());
  if (oldWindow != newWindow) view->notifyWindowChange(newWindow, false);
  view->detachFromSuperview();
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
  view->superview_ = std::static_pointer_cast<UIView>(shared_from_this());
  view->parent_ = this;
  view->layer_->setView(view);
  view->didMoveToSuperview();
  if (oldWindow != newWindow) view->notifyWindowChange(newWindow, true);
  didAddSubview(view);
  view->setNeedsLayout();
}

void UIView::detachFromSuperview() {
  auto parent = superview();
  if (!parent) return;
  auto self = sharedView();
  parent->willRemoveSubview(self);
  auto& list = parent->subviews_;
  list.erase(std::remove(list.begin(), list.end(), self), list.end());
  superview_.reset();
  parent_ = nullptr;
}

void UIView::notifyWindowChange(const std::shared_ptr<UIWindow>& newWindow, bool did) {
  if (did) {
    didMoveToWindow();
  } else {
    willMoveToWindow(newWindow);
    if (!newWindow) {
      // A first responder that leaves its window gives up that role.
      if (isFirstResponder()) resignFirstResponder();
    }
  }
  auto subs = subviews_;
  for (auto& sub : subs) sub->notifyWindowChange(newWindow, did);
}

void UIView::removeFromSuperview() {
  auto parent = superview();
  if (!parent) return;
  auto self = sharedView();
  bool hadWindow = window() != nullptr;
  willMoveToSuperview(nullptr);
  if (hadWindow) notifyWindowChange(nullptr, false);
  detachFromSuperview();
  didMoveToSuperview();
  if (hadWindow) notifyWindowChange(nullptr, true);
  parent->setNeedsLayout();
}

void UIView::insertSubviewAbove(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  size_t index = it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()) + 1;
  insertSubview(view, index);
}

void UIView::insertSubviewBelow(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  size_t index = it == subviews_.end() ? 0 : static_cast<size_t>(it - subviews_.begin());
  insertSubview(view, index);
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
  if (view && view->superview().get() == this) insertSubview(view, subviews_.size());
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view) {
  if (view && view->superview().get() == this) insertSubview(view, 0);
}

void UIView::exchangeSubviewAtIndex(size_t a, size_t b) {
  if (a < subviews_.size() && b < subviews_.size()) std::swap(subviews_[a], subviews_[b]);
}

bool UIView::isDescendantOfView(const std::shared_ptr<UIView>& view) const {
  for (const UIView* v = this; v; v = v->superview_.lock().get()) {
    if (v == view.get()) return true;
  }
  return false;
}

std::shared_ptr<UIResponder> UIView::nextResponder() const {
  if (auto owner = owner_.lock()) return owner;
  return superview();
}

// ------------------------------------------------------------- conversion

CGAffineTransform UIView::transformToRoot() const {
  CGAffineTransform m = CGAffineTransformIdentity;
  for (const UIView* v = this; v; v = v->superview_.lock().get()) {
    m = CGAffineTransformConcat(m, v->layer_->affineTransformToSuperlayer());
  }
  return m;
}

namespace {
// The view a null conversion target stands for: the window, else the root.
const UIView* conversionTarget(const UIView* self, const std::shared_ptr<UIView>& view) {
  if (view) return view.get();
  if (auto w = self->window()) return w.get();
  const UIView* root = self;
  while (auto s = root->superview()) root = s.get();
  return root;
}
}  // namespace

CGPoint UIView::convertPointToView(CGPoint p, const std::shared_ptr<UIView>& view) const {
  const UIView* target = conversionTarget(this, view);
  if (target == this) return p;
  CGPoint root = CGPointApplyAffineTransform(p, transformToRoot());
  return CGPointApplyAffineTransform(root, CGAffineTransformInvert(target->transformToRoot()));
}

CGPoint UIView::convertPointFromView(CGPoint p, const std::shared_ptr<UIView>& view) const {
  const UIView* source = conversionTarget(this, view);
  if (source == this) return p;
  CGPoint root = CGPointApplyAffineTransform(p, source->transformToRoot());
  return CGPointApplyAffineTransform(root, CGAffineTransformInvert(transformToRoot()));
}

CGRect UIView::convertRectToView(CGRect r, const std::shared_ptr<UIView>& view) const {
  const UIView* target = conversionTarget(this, view);
  if (target == this || CGRectIsNull(r)) return r;
  CGAffineTransform m = CGAffineTransformConcat(transformToRoot(), CGAffineTransformInvert(target->transformToRoot()));
  return CGRectApplyAffineTransform(r, m);
}

CGRect UIView::convertRectFromView(CGRect r, const std::shared_ptr<UIView>& view) const {
  const UIView* source = conversionTarget(this, view);
  if (source == this || CGRectIsNull(r)) return r;
  CGAffineTransform m = CGAffineTransformConcat(source->transformToRoot(), CGAffineTransformInvert(transformToRoot()));
  return CGRectApplyAffineTransform(r, m);
}

// ------------------------------------------------------------- hit-testing

bool UIView::pointInside(CGPoint p, const std::shared_ptr<UIEvent>&) const {
  return CGRectContainsPoint(bounds(), p);
}

std::shared_ptr<UIView> UIView::hitTest(CGPoint p, const std::shared_ptr<UIEvent>& event) {
  if (isHidden() || !userInteraction_ || alpha() < 0.01) return nullptr;
  if (!pointInside(p, event)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    auto sub = *it;
    CGAffineTransform toSub = CGAffineTransformInvert(sub->layer_->affineTransformToSuperlayer());
    if (auto hit = sub->hitTest(CGPointApplyAffineTransform(p, toSub), event)) return hit;
  }
  return sharedView();
}

bool UIView::endEditing(bool) {
  auto first = std::dynamic_pointer_cast<UIView>(UIResponder::firstResponder());
  if (!first || (first.get() != this && !first->isDescendantOfView(sharedView()))) return true;
  return first->resignFirstResponder();
}

void UIView::setHidden(bool hidden) {
  if (hidden == isHidden()) return;
  layer_->setHidden(hidden);
  if (parent_) parent_->subviewDidChangeHidden(*this);
}

// ------------------------------------------------------------------ layout

void UIView::layoutSubviews() { applyConstraints(); }

// The walk to the root takes no references (the parent pointers are
// cleared whenever a view leaves its superview or the superview goes), so
// asking again for a tree that already waits for its pass costs no atomics.
void UIView::setNeedsLayout() {
  needsLayout_ = true;
  UIView* root = this;
  while (root->parent_) root = root->parent_;
  if (root->layoutPassPending_) return;
  auto self = root->weak_from_this().lock();
  if (!self) return;  // still being built
  scheduleLayoutPass(std::static_pointer_cast<UIView>(self));
}

// One layout pass per run-loop turn for every tree that asked for one. The
// flag on the root keeps the queue free of repeats without searching it, so
// a page that builds many views (each a root until it is added) stays linear.
void UIView::scheduleLayoutPass(const std::shared_ptr<UIView>& root) {
  static std::vector<std::weak_ptr<UIView>> pending;
  if (root->layoutPassPending_) return;
  root->layoutPassPending_ = true;
  pending.push_back(root);
  if (pending.size() > 1) return;
  dispatch_async(dispatch_get_main_queue(), [] {
    auto roots = std::move(pending);
    pending.clear();
    for (auto& weak : roots) {
      if (auto r = weak.lock()) r->layoutPassPending_ = false;
    }
    for (auto& weak : roots) {
      if (auto r = weak.lock()) r->layoutIfNeeded();
    }
  });
}

void UIView::setNeedsLayoutOfSuperview() {
  if (auto s = superview()) s->setNeedsLayout();
}

void UIView::layoutIfNeeded() {
  if (needsLayout_) {
    needsLayout_ = false;
    auto owner = owner_.lock();
    if (owner) owner->ownedViewWillLayoutSubviews();
    layoutSublayersOfLayer(layer_);
    layoutSubviews();
    if (owner) owner->ownedViewDidLayoutSubviews();
  }
  auto subs = subviews_;
  for (auto& sub : subs) sub->layoutIfNeeded();
}

CGSize UIView::sizeThatFits(CGSize) const { return bounds().size; }

void UIView::sizeToFit() {
  CGSize s = sizeThatFits(bounds().size);
  if (CGAffineTransformIsIdentity(transform())) {
    CGRect f = frame();
    setFrame(CGRectMake(f.origin.x, f.origin.y, s.width, s.height));
  } else {
    CGRect b = bounds();
    setBounds(CGRectMake(b.origin.x, b.origin.y, s.width, s.height));
  }
}

void UIView::resizeSubviewsWithOldSize(CGSize oldSize) {
  if (!autoresizesSubviews_) return;
  CGSize newSize = bounds().size;
  auto subs = subviews_;
  for (auto& sub : subs) {
    if (sub->autoresizingMask_ != UIViewAutoresizingNone && sub->translatesMask_) sub->autoresize(oldSize, newSize);
  }
}

namespace {
// Splits `delta` over the flexible parts of one axis in proportion to
// their sizes (evenly when they are all zero).
void distribute(CGFloat delta, CGFloat parts[3], const bool flexible[3]) {
  CGFloat total = 0;
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    if (flexible[i]) {
      total += parts[i];
      ++count;
    }
  }
  if (count == 0) return;
  for (int i = 0; i < 3; ++i) {
    if (!flexible[i]) continue;
    parts[i] += total > 0 ? delta * parts[i] / total : delta / count;
  }
}
}  // namespace

void UIView::autoresize(CGSize oldSize, CGSize newSize) {
  unsigned m = autoresizingMask_;
  CGRect f = frame();
  CGRect pb = superview()->bounds();
  CGFloat h[3] = {f.origin.x - pb.origin.x, f.size.width, oldSize.width - (f.origin.x - pb.origin.x) - f.size.width};
  bool hf[3] = {(m & UIViewAutoresizingFlexibleLeftMargin) != 0, (m & UIViewAutoresizingFlexibleWidth) != 0,
                (m & UIViewAutoresizingFlexibleRightMargin) != 0};
  distribute(newSize.width - oldSize.width, h, hf);
  CGFloat v[3] = {f.origin.y - pb.origin.y, f.size.height,
                  oldSize.height - (f.origin.y - pb.origin.y) - f.size.height};
  bool vf[3] = {(m & UIViewAutoresizingFlexibleTopMargin) != 0, (m & UIViewAutoresizingFlexibleHeight) != 0,
                (m & UIViewAutoresizingFlexibleBottomMargin) != 0};
  distribute(newSize.height - oldSize.height, v, vf);
  setFrame(CGRectMake(pb.origin.x + h[0], pb.origin.y + v[0], h[1], v[1]));
}

UIEdgeInsets UIView::safeAreaInsets() const {
  auto w = window();
  if (!w || w.get() == this) return UIEdgeInsetsZero;
  CGRect safe = UIEdgeInsetsInsetRect(w->bounds(), w->safeAreaInsets());
  for (const UIView* v = this; v && v != w.get(); v = v->superview().get()) {
    const UIEdgeInsets& e = v->additionalSafeArea_;
    if (e.top == 0 && e.left == 0 && e.bottom == 0 && e.right == 0) continue;
    safe = CGRectIntersection(safe, v->convertRectToView(UIEdgeInsetsInsetRect(v->bounds(), e), w));
  }
  return UIEdgeInsetsOutside(convertRectToView(bounds(), w), safe);
}

void UIView::setAdditionalSafeAreaInsets(UIEdgeInsets insets) {
  additionalSafeArea_ = insets;
  setNeedsLayout();
}

// ------------------------------------------------------------------ drawing

void UIView::drawRect(CGRect) {}

// ------------------------------------------------------------ recognizers

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& g) {
  if (!g) return;
  if (auto old = g->view()) old->removeGestureRecognizer(g);
  recognizers_.push_back(g);
  g->attachToView(sharedView());
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& g) {
  auto it = std::find(recognizers_.begin(), recognizers_.end(), g);
  if (it == recognizers_.end()) return;
  recognizers_.erase(it);
  g->attachToView(nullptr);
}

void UIView::addInteraction(const std::shared_ptr<UIInteraction>& interaction) {
  if (!interaction) return;
  if (auto old = interaction->view()) old->removeInteraction(interaction);
  auto self = sharedView();
  interaction->willMoveToView(self);
  interactions_.push_back(interaction);
  interaction->view_ = self;
  interaction->didMoveToView(self);
}

void UIView::removeInteraction(const std::shared_ptr<UIInteraction>& interaction) {
  auto it = std::find(interactions_.begin(), interactions_.end(), interaction);
  if (it == interactions_.end()) return;
  auto keep = interaction;
  keep->willMoveToView(nullptr);
  interactions_.erase(it);
  keep->view_.reset();
  keep->didMoveToView(nullptr);
}
