#include "platform/uikit/UIControl.h"

#include <algorithm>

void UIControl::addTarget(const std::shared_ptr<void>& target, Action action, unsigned events) {
  if (action && events) targets_.push_back({target, target != nullptr, std::move(action), events});
}

void UIControl::removeTarget(const std::shared_ptr<void>& target, unsigned events) {
  for (auto& t : targets_) {
    if (!target || t.target.lock() == target) t.events &= ~events;
  }
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const Target& t) { return t.events == 0; }),
                 targets_.end());
}

size_t UIControl::numberOfActions(unsigned events) const {
  return static_cast<size_t>(
      std::count_if(targets_.begin(), targets_.end(), [events](const Target& t) { return (t.events & events) != 0; }));
}

void UIControl::sendActionsForControlEvents(unsigned events, const std::shared_ptr<UIEvent>& event) {
  auto keep = weak_from_this().lock();  // the control outlives its actions
  auto targets = targets_;
  for (auto& t : targets) {
    if (!(t.events & events)) continue;
    if (t.hasTarget && t.target.expired()) continue;
    auto holdTarget = t.target.lock();
    t.action(*this, event);
  }
}

void UIControl::setEnabled(bool e) {
  enabled_ = e;
  setNeedsDisplay();
}
void UIControl::setSelected(bool s) {
  selected_ = s;
  setNeedsDisplay();
}
void UIControl::setHighlighted(bool h) {
  highlighted_ = h;
  setNeedsDisplay();
}

unsigned UIControl::state() const {
  unsigned s = UIControlStateNormal;
  if (highlighted_) s |= UIControlStateHighlighted;
  if (!enabled_) s |= UIControlStateDisabled;
  if (selected_) s |= UIControlStateSelected;
  return s;
}

bool UIControl::beginTrackingWithTouch(const std::shared_ptr<UITouch>&, const std::shared_ptr<UIEvent>&) {
  return true;
}
bool UIControl::continueTrackingWithTouch(const std::shared_ptr<UITouch>&, const std::shared_ptr<UIEvent>&) {
  return true;
}
void UIControl::endTrackingWithTouch(const std::shared_ptr<UITouch>&, const std::shared_ptr<UIEvent>&) {}
void UIControl::cancelTrackingWithEvent(const std::shared_ptr<UIEvent>&) {}

std::shared_ptr<UITouch> UIControl::trackedTouchIn(const UITouchSet& touches) const {
  auto touch = trackedTouch_.lock();
  return touch && std::find(touches.begin(), touches.end(), touch) != touches.end() ? touch : nullptr;
}

void UIControl::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  if (!enabled_ || tracking_ || touches.empty()) return;
  auto touch = touches.front();
  trackedTouch_ = touch;
  touchInside_ = true;
  tracking_ = beginTrackingWithTouch(touch, event);
  setHighlighted(true);
  unsigned events = UIControlEventTouchDown;
  if (touch->tapCount() > 1) events |= UIControlEventTouchDownRepeat;
  sendActionsForControlEvents(events, event);
}

void UIControl::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  auto touch = trackedTouchIn(touches);
  if (!touch) return;
  bool inside = pointInside(touch->locationInView(sharedView()), event);
  bool wasInside = touchInside_;
  touchInside_ = inside;
  setHighlighted(inside);
  if (tracking_) tracking_ = continueTrackingWithTouch(touch, event);
  unsigned events = inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
  if (inside != wasInside) events |= inside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit;
  sendActionsForControlEvents(events, event);
}

void UIControl::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  auto touch = trackedTouchIn(touches);
  if (!touch) return;
  touchInside_ = pointInside(touch->locationInView(sharedView()), event);
  setHighlighted(false);
  if (tracking_) endTrackingWithTouch(touch, event);
  tracking_ = false;
  trackedTouch_.reset();
  sendActionsForControlEvents(touchInside_ ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside, event);
  touchInside_ = false;
}

void UIControl::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  auto touch = trackedTouchIn(touches);
  if (!touch) return;
  setHighlighted(false);
  if (tracking_) cancelTrackingWithEvent(event);
  tracking_ = false;
  trackedTouch_.reset();
  touchInside_ = false;
  sendActionsForControlEvents(UIControlEventTouchCancel, event);
}
