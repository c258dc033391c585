#include "platform/uikit/UIEvent.h"

#include <algorithm>

#include "platform/uikit/UIGestureRecognizer.h"

UITouchSet UIEvent::touchesForView(const std::shared_ptr<UIView>& view) const {
  UITouchSet out;
  for (auto& t : touches_) {
    if (t->view() == view) out.push_back(t);
  }
  return out;
}

UITouchSet UIEvent::touchesForWindow(const std::shared_ptr<UIWindow>& window) const {
  UITouchSet out;
  for (auto& t : touches_) {
    if (t->window() == window) out.push_back(t);
  }
  return out;
}

UITouchSet UIEvent::touchesForGestureRecognizer(const UIGestureRecognizer* g) const {
  UITouchSet out;
  for (auto& t : touches_) {
    auto list = t->gestureRecognizers();
    if (std::any_of(list.begin(), list.end(), [g](const auto& r) { return r.get() == g; })) out.push_back(t);
  }
  return out;
}

UITouchSet UIEvent::coalescedTouchesForTouch(const std::shared_ptr<UITouch>& touch) const {
  if (std::find(touches_.begin(), touches_.end(), touch) == touches_.end()) return {};
  auto it = coalesced_.find(touch.get());
  if (it != coalesced_.end() && !it->second.empty()) return it->second;
  return {touch->snapshot()};
}

UITouchSet UIEvent::predictedTouchesForTouch(const std::shared_ptr<UITouch>& touch) const {
  auto it = predicted_.find(touch.get());
  return it == predicted_.end() ? UITouchSet{} : it->second;
}

void UIEvent::setCoalescedTouches(const std::shared_ptr<UITouch>& touch, UITouchSet samples) {
  coalesced_[touch.get()] = std::move(samples);
}

void UIEvent::setPredictedTouches(const std::shared_ptr<UITouch>& touch, UITouchSet samples) {
  predicted_[touch.get()] = std::move(samples);
}
