#pragma once
// Taps: `numberOfTapsRequired` taps of `numberOfTouchesRequired` fingers,
// each finger staying within 10 points of where it went down, successive
// taps within 0.35 s. Recognized (ended) when the last finger of the last
// tap lifts.
#include "platform/dispatch/NSTimer.h"
#include "platform/uikit/UIGestureRecognizer.h"

class UITapGestureRecognizer : public UIGestureRecognizer {
 public:
  using UIGestureRecognizer::UIGestureRecognizer;
  std::string className() const override { return "UITapGestureRecognizer"; }
  unsigned numberOfTapsRequired() const { return taps_; }
  void setNumberOfTapsRequired(unsigned n) { taps_ = n; }
  unsigned numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(unsigned n) { touchesRequired_ = n; }

  static constexpr double kMaximumTapInterval = 0.35;
  static constexpr CGFloat kAllowableMovement = 10;

  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void reset() override;
  bool isInProgress() const override { return UIGestureRecognizer::isInProgress() || tapsDone_ > 0; }

 private:
  void stopTimer();
  void fail();
  unsigned taps_ = 1;
  unsigned touchesRequired_ = 1;
  unsigned tapsDone_ = 0;
  unsigned down_ = 0;      // fingers down in this tap
  unsigned maxDown_ = 0;   // most fingers down at once in this tap
  std::vector<std::pair<const UITouch*, CGPoint>> starts_;
  std::shared_ptr<NSTimer> timer_;
};
