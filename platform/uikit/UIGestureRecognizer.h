#pragma once
// Gesture recognizers: objects attached to a view that watch the touches
// delivered to it (before the view sees them) and move through the
// platform's state machine:
//
//   possible → began → changed … → ended | cancelled     (continuous)
//   possible → ended (recognized)                        (discrete)
//   possible → failed
//
// Recognizing may wait for other recognizers to fail
// (requireGestureRecognizerToFail), prevents recognizers that share its
// touches unless the delegate allows both, and cancels the touches in the
// view (cancelsTouchesInView). After a final state the recognizer is reset
// to possible at the end of the event (or on the next run-loop turn when a
// timer ended it).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIView.h"

enum UIGestureRecognizerState {
  UIGestureRecognizerStatePossible = 0,
  UIGestureRecognizerStateBegan = 1,
  UIGestureRecognizerStateChanged = 2,
  UIGestureRecognizerStateEnded = 3,
  UIGestureRecognizerStateCancelled = 4,
  UIGestureRecognizerStateFailed = 5,
  UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
};
const char* UIGestureRecognizerStateName(UIGestureRecognizerState s);

class UIGestureRecognizer;

class UIGestureRecognizerDelegate {
 public:
  virtual ~UIGestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer&) { return true; }
  virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, const std::shared_ptr<UITouch>&) {
    return true;
  }
  virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer&,
                                                                                   UIGestureRecognizer&) {
    return false;
  }
  virtual bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(UIGestureRecognizer&, UIGestureRecognizer&) {
    return false;
  }
  virtual bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(UIGestureRecognizer&,
                                                                          UIGestureRecognizer&) {
    return false;
  }
};

class UIGestureRecognizer : public std::enable_shared_from_this<UIGestureRecognizer> {
 public:
  using Action = std::function<void(UIGestureRecognizer& sender)>;

  UIGestureRecognizer() = default;
  // The action runs while `target` (held weakly; may be null) is alive.
  UIGestureRecognizer(const std::shared_ptr<void>& target, Action action);
  virtual ~UIGestureRecognizer();
  UIGestureRecognizer(const UIGestureRecognizer&) = delete;
  UIGestureRecognizer& operator=(const UIGestureRecognizer&) = delete;
  virtual std::string className() const { return "UIGestureRecognizer"; }

  void addTarget(const std::shared_ptr<void>& target, Action action);
  void removeTarget(const std::shared_ptr<void>& target);

  UIGestureRecognizerState state() const { return state_; }
  // Moves the state machine (for subclasses and the recognizer's owner).
  void setState(UIGestureRecognizerState s);

  std::shared_ptr<UIView> view() const { return view_.lock(); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);
  bool cancelsTouchesInView() const { return cancelsTouches_; }
  void setCancelsTouchesInView(bool c) { cancelsTouches_ = c; }
  bool delaysTouchesBegan() const { return delaysBegan_; }
  void setDelaysTouchesBegan(bool d) { delaysBegan_ = d; }
  bool delaysTouchesEnded() const { return delaysEnded_; }
  void setDelaysTouchesEnded(bool d) { delaysEnded_ = d; }
  // Touch types (UITouchType values) this recognizer receives.
  const std::vector<int>& allowedTouchTypes() const { return allowedTypes_; }
  void setAllowedTouchTypes(std::vector<int> types) { allowedTypes_ = std::move(types); }
  std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UIGestureRecognizerDelegate>& d) { delegate_ = d; }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }

  // This recognizer recognizes only once `other` has failed.
  void requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other);

  // The centroid of the touches (the last one seen once they lifted).
  CGPoint locationInView(const std::shared_ptr<UIView>& view) const;
  CGPoint locationOfTouch(size_t index, const std::shared_ptr<UIView>& view) const;
  size_t numberOfTouches() const { return touches_.size(); }

  // Touch entry points, called by the window before the view sees the touches.
  virtual void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  virtual void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  virtual void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  virtual void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  virtual void touchesEstimatedPropertiesUpdated(const UITouchSet& touches);
  // Back to possible; subclasses clear their tracking and call the base.
  virtual void reset();
  // Stops delivering `touch` to this recognizer.
  void ignoreTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event);

  virtual bool canPreventGestureRecognizer(const UIGestureRecognizer&) const { return true; }
  virtual bool canBePreventedByGestureRecognizer(const UIGestureRecognizer&) const { return true; }
  // Still looking at touches (a recognizer that does not can hold no one up).
  virtual bool isInProgress() const { return !touches_.empty(); }

  // --- Called by the view and the window ---
  void attachToView(const std::shared_ptr<UIView>& view) { view_ = view; }
  bool acceptsTouch(const std::shared_ptr<UITouch>& touch);
  void addTouch(const std::shared_ptr<UITouch>& touch);
  void removeTouch(const UITouch* touch);
  const UITouchSet& touches() const { return touches_; }
  // Brackets one event's delivery: resets of recognizers that reached a
  // final state wait for its end.
  static void beginEventDispatch();
  static void endEventDispatch();

 protected:
  bool shouldRecognizeSimultaneously(UIGestureRecognizer& other);

 private:
  struct Target {
    std::weak_ptr<void> target;
    bool hasTarget = false;
    Action action;
  };
  bool isRecognitionStep(UIGestureRecognizerState s) const;
  bool blockedByActiveRecognizer();
  // A view one of the touches went down in answers no.
  bool refusedByTouchedView();
  bool waitingForFailure() const;
  std::vector<std::shared_ptr<UIGestureRecognizer>> recognizersSharingTouches() const;
  void preventOthers();
  void cancelTouchesInView();
  void sendActions();
  void scheduleReset();
  void resetNow();
  static void resolvePending();
  void applyState(UIGestureRecognizerState s);

  UIGestureRecognizerState state_ = UIGestureRecognizerStatePossible;
  std::weak_ptr<UIView> view_;
  bool enabled_ = true;
  bool cancelsTouches_ = true;
  bool delaysBegan_ = false;
  bool delaysEnded_ = true;
  std::vector<int> allowedTypes_{UITouchTypeDirect, UITouchTypeIndirect, UITouchTypePencil};
  std::weak_ptr<UIGestureRecognizerDelegate> delegate_;
  std::string name_;
  std::vector<Target> targets_;
  std::vector<std::weak_ptr<UIGestureRecognizer>> requiredToFail_;
  UITouchSet touches_;
  mutable CGPoint lastLocation_{0, 0};
  std::weak_ptr<UIWindow> lastWindow_;
  bool pending_ = false;
  UIGestureRecognizerState pendingState_ = UIGestureRecognizerStatePossible;
  bool resetScheduled_ = false;
};
