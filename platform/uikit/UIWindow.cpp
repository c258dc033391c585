#include "platform/uikit/UIWindow.h"

#include <algorithm>

#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIViewController.h"

UIWindow::UIWindow(CGRect frame) : UIView(frame), screen_(UIScreen::mainScreen()) {
  if (CGRectEqualToRect(frame, CGRectZero)) setFrame(screen_->bounds());
  setHidden(true);
}

std::shared_ptr<UIWindow> UIWindow::window() const {
  return std::static_pointer_cast<UIWindow>(std::const_pointer_cast<UIResponder>(shared_from_this()));
}

std::shared_ptr<UIResponder> UIWindow::nextResponder() const {
  if (auto owner = owningResponder()) return owner;
  return UIApplication::sharedApplication();
}

void UIWindow::setHidden(bool hidden) {
  bool wasHidden = isHidden();
  UIView::setHidden(hidden);
  auto self = weak_from_this().lock();
  if (!hidden && self) UIApplication::sharedApplication()->addWindow(std::static_pointer_cast<UIWindow>(self));
  if (root_ && wasHidden != hidden) {
    root_->beginAppearanceTransition(!hidden, false);
    root_->endAppearanceTransition();
  }
}

void UIWindow::setRootViewController(const std::shared_ptr<UIViewController>& controller) {
  if (controller == root_) return;
  auto old = root_;
  bool visible = !isHidden();
  if (old && visible) old->beginAppearanceTransition(false, false);
  if (old) {
    if (auto v = old->viewIfLoaded(); v && v->superview().get() == this) v->removeFromSuperview();
    if (visible) old->endAppearanceTransition();
  }
  root_ = controller;
  if (!root_) return;
  auto v = root_->view();
  v->setFrame(bounds());
  v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  insertSubview(v, 0);
  if (visible) {
    root_->beginAppearanceTransition(true, false);
    root_->endAppearanceTransition();
  }
}

void UIWindow::makeKeyAndVisible() {
  setHidden(false);
  makeKeyWindow();
}

void UIWindow::makeKeyWindow() {
  UIApplication::sharedApplication()->setKeyWindow(std::static_pointer_cast<UIWindow>(shared_from_this()));
}

bool UIWindow::isKeyWindow() const { return UIApplication::sharedApplication()->keyWindow().get() == this; }

UIEdgeInsets UIWindow::safeAreaInsets() const {
  if (!screen_) return UIEdgeInsetsZero;
  return UIEdgeInsetsOutside(frame(), UIEdgeInsetsInsetRect(screen_->bounds(), screen_->safeAreaInsets()));
}

// ------------------------------------------------------------------ events

namespace {
constexpr UITouchPhase kDeliveredPhases[] = {UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseEnded,
                                             UITouchPhaseCancelled};

bool holds(const UITouchSet& set, const std::shared_ptr<UITouch>& t) {
  return std::find(set.begin(), set.end(), t) != set.end();
}

void addOnce(std::vector<std::shared_ptr<UIGestureRecognizer>>& list, const std::shared_ptr<UIGestureRecognizer>& g) {
  if (std::find(list.begin(), list.end(), g) == list.end()) list.push_back(g);
}

// Calls the touch entry point of `phase` on a recognizer or a view.
template <class Receiver>
void deliverPhase(Receiver& to, UITouchPhase phase, const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  switch (phase) {
    case UITouchPhaseBegan: to.touchesBegan(touches, event); break;
    case UITouchPhaseMoved: to.touchesMoved(touches, event); break;
    case UITouchPhaseEnded: to.touchesEnded(touches, event); break;
    default: to.touchesCancelled(touches, event); break;
  }
}
}  // namespace

void UIWindow::beginTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
  auto self = std::static_pointer_cast<UIWindow>(shared_from_this());
  touch->setWindow(self);
  auto hit = hitTest(touch->locationInView(nullptr), event);
  touch->setView(hit);
  touch->setDeliversToView(hit != nullptr);
  touch->setViewReceivedBegin(false);
  // Views that take one touch at a time, and exclusive views, keep others out.
  for (auto& other : active_) {
    if (other == touch || !other->deliversToView() || !hit) continue;
    auto ov = other->view();
    if ((ov == hit && !hit->isMultipleTouchEnabled()) || (ov != hit && (hit->isExclusiveTouch() || (ov && ov->isExclusiveTouch())))) {
      touch->setDeliversToView(false);
    }
  }
  std::vector<std::weak_ptr<UIGestureRecognizer>> recognizers;
  for (auto v = hit; v; v = v->superview()) {
    for (auto& g : v->gestureRecognizers()) {
      if (g->acceptsTouch(touch)) {
        recognizers.push_back(g);
        g->addTouch(touch);
      }
    }
  }
  touch->setGestureRecognizers(std::move(recognizers));
  if (!holds(active_, touch)) active_.push_back(touch);
}

void UIWindow::sendEvent(const std::shared_ptr<UIEvent>& event) {
  if (!event) return;
  std::vector<UITouchSet> byPhase(5);
  for (auto& t : event->allTouches()) {
    if (t->phase() == UITouchPhaseStationary) continue;
    if (t->phase() == UITouchPhaseBegan) beginTouch(t, event);
    else if (t->window().get() != this) continue;
    byPhase[t->phase()].push_back(t);
  }
  UIGestureRecognizer::beginEventDispatch();
  deliverToRecognizers(byPhase, event);
  deliverToViews(byPhase, event);
  UITouchSet finished = byPhase[UITouchPhaseEnded];
  finished.insert(finished.end(), byPhase[UITouchPhaseCancelled].begin(), byPhase[UITouchPhaseCancelled].end());
  finishTouches(finished);
  UIGestureRecognizer::endEventDispatch();
}

void UIWindow::deliverToRecognizers(const std::vector<UITouchSet>& byPhase, const std::shared_ptr<UIEvent>& event) {
  std::vector<std::shared_ptr<UIGestureRecognizer>> involved;
  for (auto& set : byPhase) {
    for (auto& t : set) {
      for (auto& g : t->gestureRecognizers()) addOnce(involved, g);
    }
  }
  for (UITouchPhase phase : kDeliveredPhases) {
    for (auto& g : involved) {
      auto s = g->state();
      if (s != UIGestureRecognizerStatePossible && s != UIGestureRecognizerStateBegan &&
          s != UIGestureRecognizerStateChanged) {
        continue;
      }
      UITouchSet mine;
      for (auto& t : byPhase[phase]) {
        if (holds(g->touches(), t)) mine.push_back(t);
      }
      if (!mine.empty()) deliverPhase(*g, phase, mine, event);
    }
  }
}

void UIWindow::deliverToViews(const std::vector<UITouchSet>& byPhase, const std::shared_ptr<UIEvent>& event) {
  for (UITouchPhase phase : kDeliveredPhases) {
    UITouchSet reaching;
    for (auto& t : byPhase[phase]) {
      if (!t->deliversToView() || !t->view()) continue;
      if (phase == UITouchPhaseBegan) {
        t->setViewReceivedBegin(true);
      } else if (!t->viewReceivedBegin()) {
        continue;
      }
      reaching.push_back(t);
    }
    for (auto& [view, touches] : UITouchSetGroupedByView(reaching)) deliverPhase(*view, phase, touches, event);
  }
}

void UIWindow::finishTouches(const UITouchSet& finished) {
  for (auto& t : finished) {
    for (auto& g : t->gestureRecognizers()) g->removeTouch(t.get());
    active_.erase(std::remove(active_.begin(), active_.end(), t), active_.end());
  }
}

void UIWindow::sendEstimatedPropertiesUpdate(const UITouchSet& touches) {
  UIGestureRecognizer::beginEventDispatch();
  std::vector<std::shared_ptr<UIGestureRecognizer>> involved;
  for (auto& t : touches) {
    for (auto& g : t->estimationListeners()) addOnce(involved, g);
  }
  for (auto& g : involved) {
    UITouchSet mine;
    for (auto& t : touches) {
      auto listeners = t->estimationListeners();
      if (std::find(listeners.begin(), listeners.end(), g) != listeners.end()) mine.push_back(t);
    }
    if (!mine.empty()) g->touchesEstimatedPropertiesUpdated(mine);
  }
  UITouchSet reaching;
  for (auto& t : touches) {
    if (t->deliversToView() && t->viewReceivedBegin()) reaching.push_back(t);
  }
  for (auto& [view, set] : UITouchSetGroupedByView(reaching)) view->touchesEstimatedPropertiesUpdated(set);
  UIGestureRecognizer::endEventDispatch();
}
