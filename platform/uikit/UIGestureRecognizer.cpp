#include "platform/uikit/UIGestureRecognizer.h"

#include <algorithm>

#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIWindow.h"

namespace {
int& dispatchDepth() {
  static int depth = 0;
  return depth;
}
std::vector<std::weak_ptr<UIGestureRecognizer>>& pendingResets() {
  static std::vector<std::weak_ptr<UIGestureRecognizer>> list;
  return list;
}
std::vector<std::weak_ptr<UIGestureRecognizer>>& waitingRecognizers() {
  static std::vector<std::weak_ptr<UIGestureRecognizer>> list;
  return list;
}
bool isActive(UIGestureRecognizerState s) {
  return s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged;
}
bool isFinal(UIGestureRecognizerState s) {
  return s == UIGestureRecognizerStateEnded || s == UIGestureRecognizerStateCancelled ||
         s == UIGestureRecognizerStateFailed;
}
}  // namespace

const char* UIGestureRecognizerStateName(UIGestureRecognizerState s) {
  switch (s) {
    case UIGestureRecognizerStatePossible: return "possible";
    case UIGestureRecognizerStateBegan: return "began";
    case UIGestureRecognizerStateChanged: return "changed";
    case UIGestureRecognizerStateEnded: return "ended";
    case UIGestureRecognizerStateCancelled: return "cancelled";
    case UIGestureRecognizerStateFailed: return "failed";
  }
  return "unknown";
}

UIGestureRecognizer::UIGestureRecognizer(const std::shared_ptr<void>& target, Action action) {
  addTarget(target, std::move(action));
}

UIGestureRecognizer::~UIGestureRecognizer() = default;

void UIGestureRecognizer::addTarget(const std::shared_ptr<void>& target, Action action) {
  if (!action) return;
  targets_.push_back({target, target != nullptr, std::move(action)});
}

void UIGestureRecognizer::removeTarget(const std::shared_ptr<void>& target) {
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                [&](const Target& t) { return !target || t.target.lock() == target; }),
                 targets_.end());
}

void UIGestureRecognizer::setEnabled(bool e) {
  enabled_ = e;
  if (e) return;
  if (isActive(state_)) {
    setState(UIGestureRecognizerStateCancelled);
  } else if (state_ == UIGestureRecognizerStatePossible && isInProgress()) {
    setState(UIGestureRecognizerStateFailed);
  }
}

void UIGestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other) {
  if (other && other.get() != this) requiredToFail_.push_back(other);
}

// ------------------------------------------------------------ state machine

bool UIGestureRecognizer::isRecognitionStep(UIGestureRecognizerState s) const {
  return state_ == UIGestureRecognizerStatePossible &&
         (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateEnded);
}

void UIGestureRecognizer::setState(UIGestureRecognizerState s) {
  if (isRecognitionStep(s)) {
    auto d = delegate();
    if ((d && !d->gestureRecognizerShouldBegin(*this)) || refusedByTouchedView() || blockedByActiveRecognizer()) {
      applyState(UIGestureRecognizerStateFailed);
      return;
    }
    if (waitingForFailure()) {
      if (!pending_) waitingRecognizers().push_back(weak_from_this());
      pending_ = true;
      pendingState_ = s;
      return;
    }
  }
  applyState(s);
}

void UIGestureRecognizer::applyState(UIGestureRecognizerState s) {
  auto keep = shared_from_this();
  UIGestureRecognizerState old = state_;
  bool recognized = isRecognitionStep(s);
  pending_ = false;
  state_ = s;
  if (recognized) {
    preventOthers();
    if (cancelsTouches_) cancelTouchesInView();
  }
  if (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged ||
      s == UIGestureRecognizerStateEnded || (s == UIGestureRecognizerStateCancelled && isActive(old))) {
    sendActions();
  }
  if (isFinal(s)) scheduleReset();
  if (s == UIGestureRecognizerStateFailed || recognized) resolvePending();
}

bool UIGestureRecognizer::refusedByTouchedView() {
  std::vector<std::shared_ptr<UIView>> asked;
  for (auto& t : touches_) {
    auto v = t->view();
    if (!v || std::find(asked.begin(), asked.end(), v) != asked.end()) continue;
    asked.push_back(v);
    if (!v->gestureRecognizerShouldBegin(*this)) return true;
  }
  return false;
}

bool UIGestureRecognizer::shouldRecognizeSimultaneously(UIGestureRecognizer& other) {
  auto mine = delegate();
  auto theirs = other.delegate();
  return (mine && mine->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(*this, other)) ||
         (theirs && theirs->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(other, *this));
}

std::vector<std::shared_ptr<UIGestureRecognizer>> UIGestureRecognizer::recognizersSharingTouches() const {
  std::vector<std::shared_ptr<UIGestureRecognizer>> out;
  for (auto& t : touches_) {
    for (auto& g : t->gestureRecognizers()) {
      if (g.get() != this && std::find(out.begin(), out.end(), g) == out.end()) out.push_back(g);
    }
  }
  return out;
}

bool UIGestureRecognizer::blockedByActiveRecognizer() {
  for (auto& other : recognizersSharingTouches()) {
    if (isActive(other->state_) && !shouldRecognizeSimultaneously(*other) &&
        other->canPreventGestureRecognizer(*this) && canBePreventedByGestureRecognizer(*other)) {
      return true;
    }
  }
  return false;
}

namespace {
// The recognizers `g` has to wait for, by its own list and its delegates'.
std::vector<std::shared_ptr<UIGestureRecognizer>> requirements(
    UIGestureRecognizer& g, const std::vector<std::weak_ptr<UIGestureRecognizer>>& own,
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& sharing) {
  std::vector<std::shared_ptr<UIGestureRecognizer>> out;
  for (auto& w : own) {
    if (auto r = w.lock()) out.push_back(r);
  }
  for (auto& other : sharing) {
    auto mine = g.delegate();
    auto theirs = other->delegate();
    if ((mine && mine->gestureRecognizerShouldRequireFailureOfGestureRecognizer(g, *other)) ||
        (theirs && theirs->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(*other, g))) {
      out.push_back(other);
    }
  }
  return out;
}
}  // namespace

bool UIGestureRecognizer::waitingForFailure() const {
  auto self = const_cast<UIGestureRecognizer*>(this);
  for (auto& r : requirements(*self, requiredToFail_, recognizersSharingTouches())) {
    if (r->state_ == UIGestureRecognizerStatePossible && r->isInProgress()) return true;
  }
  return false;
}

void UIGestureRecognizer::resolvePending() {
  auto list = waitingRecognizers();
  waitingRecognizers().clear();
  for (auto& w : list) {
    auto g = w.lock();
    if (!g || !g->pending_) continue;
    bool failed = false, blocked = false;
    for (auto& r : requirements(*g, g->requiredToFail_, g->recognizersSharingTouches())) {
      if (isActive(r->state_) || r->state_ == UIGestureRecognizerStateEnded) failed = true;
      if (r->state_ == UIGestureRecognizerStatePossible && r->isInProgress()) blocked = true;
    }
    if (failed) {
      g->applyState(UIGestureRecognizerStateFailed);
    } else if (blocked) {
      waitingRecognizers().push_back(g);
    } else if (g->blockedByActiveRecognizer()) {
      g->applyState(UIGestureRecognizerStateFailed);
    } else {
      g->applyState(g->pendingState_);
    }
  }
}

void UIGestureRecognizer::preventOthers() {
  for (auto& other : recognizersSharingTouches()) {
    if (other->state_ == UIGestureRecognizerStatePossible && !shouldRecognizeSimultaneously(*other) &&
        canPreventGestureRecognizer(*other) && other->canBePreventedByGestureRecognizer(*this)) {
      other->applyState(UIGestureRecognizerStateFailed);
    }
  }
}

void UIGestureRecognizer::cancelTouchesInView() {
  UITouchSet began;  // touches whose views saw them begin
  for (auto& t : touches_) {
    if (!t->deliversToView()) continue;
    t->setDeliversToView(false);
    if (t->viewReceivedBegin()) began.push_back(t);
  }
  for (auto& [view, set] : UITouchSetGroupedByView(began)) view->touchesCancelled(set, nullptr);
}

void UIGestureRecognizer::sendActions() {
  auto targets = targets_;
  for (auto& t : targets) {
    if (t.hasTarget && t.target.expired()) continue;
    auto keepTarget = t.target.lock();
    t.action(*this);
  }
}

void UIGestureRecognizer::scheduleReset() {
  if (resetScheduled_) return;
  resetScheduled_ = true;
  if (dispatchDepth() > 0) {
    pendingResets().push_back(weak_from_this());
    return;
  }
  std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto g = weak.lock()) g->resetNow();
  });
}

void UIGestureRecognizer::resetNow() {
  resetScheduled_ = false;
  if (!isFinal(state_)) return;
  reset();
}

void UIGestureRecognizer::reset() {
  for (auto& t : touches_) t->removeGestureRecognizer(this);
  touches_.clear();
  state_ = UIGestureRecognizerStatePossible;
  pending_ = false;
}

void UIGestureRecognizer::beginEventDispatch() { ++dispatchDepth(); }

void UIGestureRecognizer::endEventDispatch() {
  if (--dispatchDepth() > 0) return;
  auto list = std::move(pendingResets());
  pendingResets().clear();
  for (auto& w : list) {
    if (auto g = w.lock()) g->resetNow();
  }
  resolvePending();
}

// ----------------------------------------------------------------- touches

bool UIGestureRecognizer::acceptsTouch(const std::shared_ptr<UITouch>& touch) {
  if (!enabled_ || isFinal(state_)) return false;
  if (std::find(allowedTypes_.begin(), allowedTypes_.end(), static_cast<int>(touch->type())) == allowedTypes_.end()) {
    return false;
  }
  auto d = delegate();
  return !d || d->gestureRecognizerShouldReceiveTouch(*this, touch);
}

void UIGestureRecognizer::addTouch(const std::shared_ptr<UITouch>& touch) {
  if (std::find(touches_.begin(), touches_.end(), touch) == touches_.end()) touches_.push_back(touch);
}

void UIGestureRecognizer::removeTouch(const UITouch* touch) {
  if (touches_.empty()) return;
  locationInView(nullptr);  // remember where the touches were
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(), [touch](const auto& t) { return t.get() == touch; }),
                 touches_.end());
}

void UIGestureRecognizer::ignoreTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>&) {
  removeTouch(touch.get());
  touch->removeGestureRecognizer(this);
}

CGPoint UIGestureRecognizer::locationInView(const std::shared_ptr<UIView>& view) const {
  if (!touches_.empty()) {
    CGPoint sum{0, 0};
    for (auto& t : touches_) {
      CGPoint p = t->locationInView(nullptr);
      sum.x += p.x;
      sum.y += p.y;
    }
    lastLocation_ = CGPointMake(sum.x / touches_.size(), sum.y / touches_.size());
    const_cast<UIGestureRecognizer*>(this)->lastWindow_ = touches_.front()->window();
  }
  auto w = lastWindow_.lock();
  if (!view || !w) return lastLocation_;
  return view->convertPointFromView(lastLocation_, w);
}

CGPoint UIGestureRecognizer::locationOfTouch(size_t index, const std::shared_ptr<UIView>& view) const {
  if (index >= touches_.size()) return CGPointZero;
  return touches_[index]->locationInView(view);
}

void UIGestureRecognizer::touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) {}
void UIGestureRecognizer::touchesMoved(const UITouchSet&, const std::shared_ptr<UIEvent>&) {}
void UIGestureRecognizer::touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) {}
void UIGestureRecognizer::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) {}
void UIGestureRecognizer::touchesEstimatedPropertiesUpdated(const UITouchSet&) {}
