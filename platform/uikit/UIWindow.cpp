#include "platform/uikit/UIWindow.h"

#include <algorithm>
#include <map>

#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGestureRecognizer.h"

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
  UIView::setHidden(hidden);
  auto self = weak_from_this().lock();
  if (!hidden && self) UIApplication::sharedApplication()->addWindow(std::static_pointer_cast<UIWindow>(self));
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
  UIEdgeInsets si = screen_->safeAreaInsets();
  CGRect safe = UIEdgeInsetsInsetRect(screen_->bounds(), si);
  CGRect mine = frame();
  UIEdgeInsets out;
  out.top = std::max<CGFloat>(0, CGRectGetMinY(safe) - CGRectGetMinY(mine));
  out.left = std::max<CGFloat>(0, CGRectGetMinX(safe) - CGRectGetMinX(mine));
  out.bottom = std::max<CGFloat>(0, CGRectGetMaxY(mine) - CGRectGetMaxY(safe));
  out.right = std::max<CGFloat>(0, CGRectGetMaxX(mine) - CGRectGetMaxX(safe));
  return out;
}

// ------------------------------------------------------------------ events

namespace {
bool holds(const UITouchSet& set, const std::shared_ptr<UITouch>& t) {
  return std::find(set.begin(), set.end(), t) != set.end();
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
      for (auto& g : t->gestureRecognizers()) {
        if (std::find(involved.begin(), involved.end(), g) == involved.end()) involved.push_back(g);
      }
    }
  }
  for (int phase : {UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseEnded, UITouchPhaseCancelled}) {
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
      if (mine.empty()) continue;
      switch (phase) {
        case UITouchPhaseBegan: g->touchesBegan(mine, event); break;
        case UITouchPhaseMoved: g->touchesMoved(mine, event); break;
        case UITouchPhaseEnded: g->touchesEnded(mine, event); break;
        default: g->touchesCancelled(mine, event); break;
      }
    }
  }
}

void UIWindow::deliverToViews(const std::vector<UITouchSet>& byPhase, const std::shared_ptr<UIEvent>& event) {
  for (int phase : {UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseEnded, UITouchPhaseCancelled}) {
    std::vector<std::pair<std::shared_ptr<UIView>, UITouchSet>> groups;
    for (auto& t : byPhase[phase]) {
      if (!t->deliversToView()) continue;
      if (phase != UITouchPhaseBegan && !t->viewReceivedBegin()) continue;
      auto v = t->view();
      if (!v) continue;
      auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == v; });
      if (it == groups.end()) {
        groups.push_back({v, {}});
        it = groups.end() - 1;
      }
      it->second.push_back(t);
      if (phase == UITouchPhaseBegan) t->setViewReceivedBegin(true);
    }
    for (auto& [view, touches] : groups) {
      switch (phase) {
        case UITouchPhaseBegan: view->touchesBegan(touches, event); break;
        case UITouchPhaseMoved: view->touchesMoved(touches, event); break;
        case UITouchPhaseEnded: view->touchesEnded(touches, event); break;
        default: view->touchesCancelled(touches, event); break;
      }
    }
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
    for (auto& g : t->estimationListeners()) {
      if (std::find(involved.begin(), involved.end(), g) == involved.end()) involved.push_back(g);
    }
  }
  for (auto& g : involved) {
    UITouchSet mine;
    for (auto& t : touches) {
      auto listeners = t->estimationListeners();
      if (std::find(listeners.begin(), listeners.end(), g) != listeners.end()) mine.push_back(t);
    }
    if (!mine.empty()) g->touchesEstimatedPropertiesUpdated(mine);
  }
  std::vector<std::pair<std::shared_ptr<UIView>, UITouchSet>> groups;
  for (auto& t : touches) {
    auto v = t->view();
    if (!v || !t->deliversToView() || !t->viewReceivedBegin()) continue;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == v; });
    if (it == groups.end()) {
      groups.push_back({v, {}});
      it = groups.end() - 1;
    }
    it->second.push_back(t);
  }
  for (auto& [view, set] : groups) view->touchesEstimatedPropertiesUpdated(set);
  UIGestureRecognizer::endEventDispatch();
}
