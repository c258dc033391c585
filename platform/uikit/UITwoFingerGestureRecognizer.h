#pragma once
// The state machine two-finger gestures (pinch, rotation) share. Each
// measures the line between the first two fingers (length, angle): the
// measure is taken when the second finger goes down; the gesture begins
// once the measure moved beyond the subclass's hysteresis, changes on
// every move, ends when a finger lifts after it began, and fails when the
// fingers lift before.
#include "platform/uikit/UIGestureRecognizer.h"

class UITwoFingerGestureRecognizer : public UIGestureRecognizer {
 public:
  using UIGestureRecognizer::UIGestureRecognizer;
  // Change of the gesture's value per second over the last move.
  CGFloat velocity() const { return velocity_; }

  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void reset() override;

 protected:
  // The measure of the line from `a` to `b` (window space).
  virtual CGFloat measure(CGPoint a, CGPoint b) const = 0;
  // Whether the measure moved far enough from `initial` to begin.
  virtual bool beyondHysteresis(CGFloat initial, CGFloat current) const = 0;
  // The gesture's value, whose rate is the velocity.
  virtual CGFloat value() const = 0;
  // The measure the value is counted from, and the latest one.
  CGFloat startMeasure() const { return start_; }
  CGFloat currentMeasure() const { return current_; }
  // Counts the value from the latest measure on (when it is set anew).
  void restartMeasure() { start_ = current_; }

 private:
  CGFloat measureNow() const;
  CGFloat start_ = 0;    // measure the value is counted from
  CGFloat initial_ = 0;  // measure when the second finger went down
  CGFloat current_ = 0;
  CGFloat velocity_ = 0;
  double lastTime_ = 0;
};
