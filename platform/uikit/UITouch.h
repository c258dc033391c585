#pragma once
// One finger or stylus on the screen. A touch object lives from touch-down
// to lift-off; each event updates it in place. Positions are kept in the
// window's space and converted on request. Samples handed out as coalesced
// or predicted touches are separate, frozen touch objects.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UIView.h"

enum UITouchPhase {
  UITouchPhaseBegan = 0,
  UITouchPhaseMoved = 1,
  UITouchPhaseStationary = 2,
  UITouchPhaseEnded = 3,
  UITouchPhaseCancelled = 4,
};

enum UITouchType {
  UITouchTypeDirect = 0,
  UITouchTypeIndirect = 1,
  UITouchTypePencil = 2,
  UITouchTypeStylus = UITouchTypePencil,
};

// Which properties of a sample are estimates (bit set).
enum UITouchProperties : unsigned {
  UITouchPropertyForce = 1u << 0,
  UITouchPropertyAzimuth = 1u << 1,
  UITouchPropertyAltitude = 1u << 2,
  UITouchPropertyLocation = 1u << 3,
};

class UIWindow;

// `touches` grouped by their views, in the order the views first appear
// (touches without a view are left out).
std::vector<std::pair<std::shared_ptr<UIView>, UITouchSet>> UITouchSetGroupedByView(const UITouchSet& touches);

class UITouch : public std::enable_shared_from_this<UITouch> {
 public:
  UITouch() = default;
  virtual ~UITouch() = default;

  UITouchPhase phase() const { return phase_; }
  // Seconds of system uptime (the process clock).
  double timestamp() const { return timestamp_; }
  unsigned tapCount() const { return tapCount_; }
  UITouchType type() const { return type_; }
  CGFloat force() const { return force_; }
  CGFloat maximumPossibleForce() const { return maximumForce_; }
  // Radians: π/2 upright, 0 lying flat.
  CGFloat altitudeAngle() const { return altitude_; }
  // Radians in `view`'s space (the window's when null).
  CGFloat azimuthAngleInView(const std::shared_ptr<UIView>& view) const;
  CGVector azimuthUnitVectorInView(const std::shared_ptr<UIView>& view) const;
  CGFloat majorRadius() const { return majorRadius_; }
  CGFloat majorRadiusTolerance() const { return majorRadiusTolerance_; }

  CGPoint locationInView(const std::shared_ptr<UIView>& view) const;
  CGPoint previousLocationInView(const std::shared_ptr<UIView>& view) const;
  CGPoint preciseLocationInView(const std::shared_ptr<UIView>& view) const;
  CGPoint precisePreviousLocationInView(const std::shared_ptr<UIView>& view) const;

  // The view hit at touch-down and its window.
  std::shared_ptr<UIView> view() const { return view_.lock(); }
  std::shared_ptr<UIWindow> window() const { return window_.lock(); }
  // Recognizers that receive this touch.
  std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers() const;

  unsigned estimatedProperties() const { return estimated_; }
  unsigned estimatedPropertiesExpectingUpdates() const { return expectingUpdates_; }
  // Set while some property of the sample expects an update.
  std::optional<int64_t> estimationUpdateIndex() const { return estimationIndex_; }

  // Orders two touches by object address (-1, 0, 1).
  int compareAddress(const UITouch& other) const;

  // --- Written by the event source (the window's touch injector) ---
  struct Sample {
    CGPoint location;            // window space
    CGPoint preciseLocation;     // window space; equals location unless set
    double timestamp = 0;
    CGFloat force = 0;
    CGFloat maximumForce = 0;
    CGFloat altitude = 1.5707963267948966;
    CGFloat azimuth = 0;         // window space
    CGFloat majorRadius = 20;
    unsigned estimated = 0;
    unsigned expectingUpdates = 0;
    std::optional<int64_t> estimationIndex;
  };
  void applySample(const Sample& s, bool keepPrevious);
  void setPhase(UITouchPhase p) { phase_ = p; }
  void setTapCount(unsigned n) { tapCount_ = n; }
  void setType(UITouchType t) { type_ = t; }
  void setView(const std::shared_ptr<UIView>& v) { view_ = v; }
  void setWindow(const std::shared_ptr<UIWindow>& w);
  void setGestureRecognizers(std::vector<std::weak_ptr<UIGestureRecognizer>> g) {
    recognizers_ = g;
    listeners_ = std::move(g);
  }
  // Every recognizer the touch was given to at touch-down, including those
  // that have since finished (estimated-value updates still reach them).
  std::vector<std::shared_ptr<UIGestureRecognizer>> estimationListeners() const;
  void removeGestureRecognizer(const UIGestureRecognizer* g);
  // A frozen copy of this touch's current values (for coalesced and
  // predicted lists).
  std::shared_ptr<UITouch> snapshot() const;
  // Whether the touch reaches its view (false when the view did not take it
  // or a recognizer cancelled it there).
  bool deliversToView() const { return deliversToView_; }
  void setDeliversToView(bool d) { deliversToView_ = d; }
  bool viewReceivedBegin() const { return viewReceivedBegin_; }
  void setViewReceivedBegin(bool b) { viewReceivedBegin_ = b; }

 private:
  CGPoint toView(CGPoint windowPoint, const std::shared_ptr<UIView>& view) const;

  UITouchPhase phase_ = UITouchPhaseBegan;
  double timestamp_ = 0;
  unsigned tapCount_ = 1;
  UITouchType type_ = UITouchTypeDirect;
  CGFloat force_ = 0, maximumForce_ = 0;
  CGFloat altitude_ = 1.5707963267948966, azimuth_ = 0;
  CGFloat majorRadius_ = 20, majorRadiusTolerance_ = 5;
  CGPoint location_, previous_, precise_, precisePrevious_;
  std::weak_ptr<UIView> view_;
  std::weak_ptr<UIWindow> window_;
  std::vector<std::weak_ptr<UIGestureRecognizer>> recognizers_, listeners_;
  unsigned estimated_ = 0, expectingUpdates_ = 0;
  std::optional<int64_t> estimationIndex_;
  bool deliversToView_ = true;
  bool viewReceivedBegin_ = false;
};
