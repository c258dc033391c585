#pragma once
// Controls: views that track a touch and send actions to targets for
// control events. A touch that goes down on an enabled control is tracked
// (beginTracking / continueTracking / endTracking / cancelTracking) and
// produces touch-down, drag-enter/-exit/-inside/-outside and touch-up-
// inside/-outside (inside = within the bounds), or touch-cancel.
#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UIView.h"

enum UIControlEvents : unsigned {
  UIControlEventTouchDown = 1u << 0,
  UIControlEventTouchDownRepeat = 1u << 1,
  UIControlEventTouchDragInside = 1u << 2,
  UIControlEventTouchDragOutside = 1u << 3,
  UIControlEventTouchDragEnter = 1u << 4,
  UIControlEventTouchDragExit = 1u << 5,
  UIControlEventTouchUpInside = 1u << 6,
  UIControlEventTouchUpOutside = 1u << 7,
  UIControlEventTouchCancel = 1u << 8,
  UIControlEventValueChanged = 1u << 12,
  UIControlEventPrimaryActionTriggered = 1u << 13,
  UIControlEventEditingDidBegin = 1u << 16,
  UIControlEventEditingChanged = 1u << 17,
  UIControlEventEditingDidEnd = 1u << 18,
  UIControlEventEditingDidEndOnExit = 1u << 19,
  UIControlEventAllTouchEvents = 0x00000FFFu,
  UIControlEventAllEditingEvents = 0x000F0000u,
  UIControlEventAllEvents = 0xFFFFFFFFu,
};

enum UIControlState : unsigned {
  UIControlStateNormal = 0,
  UIControlStateHighlighted = 1u << 0,
  UIControlStateDisabled = 1u << 1,
  UIControlStateSelected = 1u << 2,
  UIControlStateFocused = 1u << 3,
};

enum UIControlContentHorizontalAlignment {
  UIControlContentHorizontalAlignmentCenter = 0,
  UIControlContentHorizontalAlignmentLeft = 1,
  UIControlContentHorizontalAlignmentRight = 2,
  UIControlContentHorizontalAlignmentFill = 3,
};
enum UIControlContentVerticalAlignment {
  UIControlContentVerticalAlignmentCenter = 0,
  UIControlContentVerticalAlignmentTop = 1,
  UIControlContentVerticalAlignmentBottom = 2,
  UIControlContentVerticalAlignmentFill = 3,
};

class UIControl : public UIView {
 public:
  using Action = std::function<void(UIControl& sender, const std::shared_ptr<UIEvent>& event)>;
  using UIView::UIView;
  std::string className() const override { return "UIControl"; }

  // The action runs for `events` while `target` (held weakly; may be null)
  // is alive.
  void addTarget(const std::shared_ptr<void>& target, Action action, unsigned events);
  // Removes the target's actions for `events` (every target when null).
  void removeTarget(const std::shared_ptr<void>& target, unsigned events);
  size_t numberOfActions(unsigned events) const;
  void sendActionsForControlEvents(unsigned events, const std::shared_ptr<UIEvent>& event = nullptr);

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool e);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h);
  unsigned state() const;
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }
  UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(UIControlContentHorizontalAlignment a) { hAlign_ = a; }
  UIControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(UIControlContentVerticalAlignment a) { vAlign_ = a; }

  // Tracking hooks; return whether tracking goes on.
  virtual bool beginTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event);
  virtual bool continueTrackingWithTouch(const std::shared_ptr<UITouch>& touch,
                                         const std::shared_ptr<UIEvent>& event);
  virtual void endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event);
  virtual void cancelTrackingWithEvent(const std::shared_ptr<UIEvent>& event);

  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

 private:
  // The tracked touch, when `touches` holds it.
  std::shared_ptr<UITouch> trackedTouchIn(const UITouchSet& touches) const;
  struct Target {
    std::weak_ptr<void> target;
    bool hasTarget;
    Action action;
    unsigned events;
  };
  std::vector<Target> targets_;
  bool enabled_ = true, selected_ = false, highlighted_ = false;
  bool tracking_ = false, touchInside_ = false;
  std::weak_ptr<UITouch> trackedTouch_;
  UIControlContentHorizontalAlignment hAlign_ = UIControlContentHorizontalAlignmentCenter;
  UIControlContentVerticalAlignment vAlign_ = UIControlContentVerticalAlignmentCenter;
};
