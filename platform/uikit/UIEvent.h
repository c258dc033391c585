#pragma once
// A touch event: every touch currently on the screen, and for each touch
// the samples gathered since the previous event (coalesced, oldest first,
// always ending with the touch's own latest values) and the samples the
// system predicts next.
#include <map>
#include <memory>
#include <vector>

#include "platform/uikit/UITouch.h"

enum UIEventType {
  UIEventTypeTouches = 0,
  UIEventTypeMotion = 1,
  UIEventTypeRemoteControl = 2,
  UIEventTypePresses = 3,
};

class UIEvent {
 public:
  UIEvent() = default;
  virtual ~UIEvent() = default;

  UIEventType type() const { return type_; }
  double timestamp() const { return timestamp_; }
  const UITouchSet& allTouches() const { return touches_; }
  UITouchSet touchesForView(const std::shared_ptr<UIView>& view) const;
  UITouchSet touchesForWindow(const std::shared_ptr<UIWindow>& window) const;
  UITouchSet touchesForGestureRecognizer(const UIGestureRecognizer* g) const;
  // At least the touch's latest sample for a touch of this event; empty
  // for a touch the event does not hold.
  UITouchSet coalescedTouchesForTouch(const std::shared_ptr<UITouch>& touch) const;
  UITouchSet predictedTouchesForTouch(const std::shared_ptr<UITouch>& touch) const;

  // --- Written by the event source ---
  void setType(UIEventType t) { type_ = t; }
  void setTimestamp(double t) { timestamp_ = t; }
  void setTouches(UITouchSet touches) { touches_ = std::move(touches); }
  void setCoalescedTouches(const std::shared_ptr<UITouch>& touch, UITouchSet samples);
  void setPredictedTouches(const std::shared_ptr<UITouch>& touch, UITouchSet samples);

 private:
  UIEventType type_ = UIEventTypeTouches;
  double timestamp_ = 0;
  UITouchSet touches_;
  std::map<const UITouch*, UITouchSet> coalesced_, predicted_;
};
