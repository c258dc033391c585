#pragma once
// The recognizer that turns one touch (finger or stylus) into the local
// participant's stroke of a live drawing. Samples whose force, angles or
// position are still estimates are held back here and sent only once
// corrected (or at the stroke's end), so every device draws the same stroke.
#include <memory>
#include <optional>
#include <vector>

#include "platform/dispatch/NSTimer.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "sk/sk_point.h"

struct sk_state_s;

class SkStrokeGesture : public UIGestureRecognizer {
 public:
  // Point flags set by this recognizer (8 is the engine's predicted flag).
  enum : uint32_t {
    kFlagPositionEstimated = 1,
    kFlagPressureEstimated = 2,
    kFlagTiltEstimated = 4,
    kFlagPredicted = 8,
    kFlagStylus = 16,
  };
  static constexpr double cancellationTimeInterval = 0.1;

  SkStrokeGesture(const std::shared_ptr<void>& target, Action action);
  ~SkStrokeGesture() override;
  std::string className() const override { return "SkStrokeGesture"; }

  bool collectsCoalescedTouches() const { return collectsCoalescedTouches_; }
  void setCollectsCoalescedTouches(bool c) { collectsCoalescedTouches_ = c; }
  bool usesPredictedSamples() const { return usesPredictedSamples_; }
  void setUsesPredictedSamples(bool u) { usesPredictedSamples_ = u; }
  // Not owned: the drawing screen keeps the state alive while attached.
  sk_state_s* skState() const { return skState_; }
  void setSkState(sk_state_s* s) { skState_ = s; }
  bool isForPencil() const { return isForPencil_; }
  // Stylus touches only (true) or direct touches only (false).
  void setIsForPencil(bool p);
  std::shared_ptr<UIView> coordinateSpaceView() const { return coordinateSpaceView_.lock(); }
  void setCoordinateSpaceView(const std::shared_ptr<UIView>& v) { coordinateSpaceView_ = v; }
  std::shared_ptr<UITouch> trackedTouch() const { return trackedTouch_; }
  std::optional<double> initialTimestamp() const { return initialTimestamp_; }
  std::shared_ptr<NSTimer> fingerStartTimer() const { return fingerStartTimer_; }
  // Samples taken but not yet sent (they still await estimate updates).
  const std::vector<sk_point_t>& heldPoints() const { return held_; }

  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEstimatedPropertiesUpdated(const UITouchSet& touches) override;
  void reset() override;

  // The stroke point of one sample (`predicted` sets flag 8).
  sk_point_t pointForTouch(const UITouch& touch, bool predicted) const;

 private:
  bool appendTouches(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  bool secondTouchInWindow(const UITouchSet& touches) const;
  std::vector<sk_point_t> collectPoints(const std::shared_ptr<UIEvent>& event) const;
  // Sends the held points up to the first that still awaits an update
  // (all of them with `all`), in one engine call.
  void flush(bool all);
  void correctPoint(sk_point_t& p, const UITouch& touch) const;
  void closeStroke(bool commit);
  std::shared_ptr<UIView> coordinateView() const;

  bool collectsCoalescedTouches_ = true;
  bool usesPredictedSamples_ = true;
  sk_state_s* skState_ = nullptr;
  bool isForPencil_ = false;
  std::weak_ptr<UIView> coordinateSpaceView_;
  std::shared_ptr<UITouch> trackedTouch_;
  std::optional<double> initialTimestamp_;
  std::shared_ptr<NSTimer> fingerStartTimer_;
  std::vector<sk_point_t> held_;
};
