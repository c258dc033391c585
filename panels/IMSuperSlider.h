#pragma once
// The app's slider: a platform slider with an exponent mapping between the
// thumb position and the shown value (0 = linear), steps of 0.01 (range
// up to 4) or 1 when the user taps beside the thumb or calls
// increment/decrement, fine relative adjustment once the finger is 40
// points or more above or below where the drag began, thumb and track
// images drawn from the theme, and an optional value bubble.
//
// Values are 32-bit floats like the platform slider's; the mapping runs in
// double precision. A range of zero width maps every shown value to the
// minimum, and a shown value outside the range is clamped before the
// mapping, so no input divides by zero or takes a root of a negative.
#include <memory>
#include <string>

#include "platform/uikit/UISlider.h"

class HoverView;
class NSTimer;

class IMSuperSlider : public UISlider {
 public:
  static constexpr float kFineDistance = 40;   // points from the start of a drag
  static constexpr double kBubbleFadeDelay = 1.0;
  static constexpr double kBubbleFadeSeconds = 0.25;

  using UISlider::UISlider;
  ~IMSuperSlider() override;
  static std::shared_ptr<IMSuperSlider> make(CGRect frame = CGRectZero) {
    return std::make_shared<IMSuperSlider>(frame);
  }
  std::string className() const override { return "IMSuperSlider"; }

  float expValue() const;
  void setExpValue(float value);
  double exponent() const { return exponent_; }
  void setExponent(double e) { exponent_ = e; }
  bool showHoverAsPercentage() const { return showHoverAsPercentage_; }
  void setShowHoverAsPercentage(bool p) { showHoverAsPercentage_ = p; }
  bool showHoverView() const { return showHoverView_; }
  void setShowHoverView(bool s) { showHoverView_ = s; }
  // The step of the steppers and of a tap beside the thumb.
  float step() const;
  void increment();
  void decrement();
  void fadeInHoverView();
  void fadeOutHoverView();
  void updateHoverView();

  const std::shared_ptr<HoverView>& hoverView() const { return hoverView_; }
  float trackHeight() const { return trackHeight_; }
  CGPoint startPoint() const { return startPoint_; }

  void layoutSubviews() override;
  void setValue(float v, bool animated = false) override;
  CGRect trackRectForBounds(CGRect bounds) const override;
  bool beginTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
  bool continueTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
  void endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
  void cancelTrackingWithEvent(const std::shared_ptr<UIEvent>& event) override;

 private:
  // One step up or down, clamped, with its events.
  void stepBy(float delta);
  // The track value under x, not clamped.
  float valueAtX(CGFloat x) const;
  void drawImages(float d);
  void placeHoverView();
  void cancelFadeOut();

  std::shared_ptr<HoverView> hoverView_;
  float trackHeight_ = 0;
  CGPoint startPoint_{0, 0};
  bool showHoverAsPercentage_ = false;
  bool showHoverView_ = false;
  double exponent_ = 0;
  std::shared_ptr<NSTimer> fadeOut_;
};
