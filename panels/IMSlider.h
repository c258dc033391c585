#pragma once
// A slider drawn with three layers (track, fill, round thumb) that maps its
// thumb position to a shown value through an exponent (0 = linear), steps
// by 0.01 (range up to 4) or 1 on a tap beside the thumb, turns to fine
// relative adjustment 40 points above or below where a drag began, and in
// its zero-centred form fills from the middle and snaps to 0 there with a
// haptic tick.
//
// The value kept (`value`) is the linear track value; `scaledValue` is the
// value shown. A range of zero width keeps the thumb at the left and the
// minimum as the value, and a shown value outside the range is clamped
// before the exponent map, so nothing divides by zero or takes a root of a
// negative number.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/uikit/UIControl.h"

class UISelectionFeedbackGenerator;

class IMSlider : public UIControl {
 public:
  // Zero snapping during one drag.
  enum class SnapState : uint8_t {
    initial = 0,       // no snap in force
    startSnapped = 1,  // the drag began on the middle: held off until the finger moved away
    snapped = 2,       // the value is held at 0
    unsnapped = 3,     // never entered
  };
  static constexpr CGFloat kFineDistance = 40;  // points above or below the drag's start
  static constexpr CGFloat kPressedScale = 1.25;

  // Sets every property to its default, makes the generator and the layers
  // and colours them from the theme once, for the height it has now.
  explicit IMSlider(CGRect frame = CGRectMake(0, 0, 240, 36));
  static std::shared_ptr<IMSlider> make(CGRect frame = CGRectMake(0, 0, 240, 36)) {
    return std::make_shared<IMSlider>(frame);
  }
  std::string className() const override { return "IMSlider"; }

  // The linear value, clamped to the range (the minimum wins when the
  // range is inverted); asks for layout.
  double value() const { return rawValue_; }
  void setValue(double value);
  // The shown value through the exponent map.
  double scaledValue() const;
  void setScaledValue(double shown);
  double exponent() const { return exponent_; }
  void setExponent(double e) { exponent_ = e; }
  // Setting an end moves a value left outside it onto it.
  double minimumValue() const { return minimumValue_; }
  void setMinimumValue(double m);
  double maximumValue() const { return maximumValue_; }
  void setMaximumValue(double m);
  // These take effect at the next layout pass.
  double heightRatio() const { return heightRatio_; }
  void setHeightRatio(double r) { heightRatio_ = r; }
  double trackHeightRatio() const { return trackHeightRatio_; }
  void setTrackHeightRatio(double r) { trackHeightRatio_ = r; }
  bool zeroCentered() const { return zeroCentered_; }
  void setZeroCentered(bool z) { zeroCentered_ = z; }

  // One step of the shown value up or down (clamped), then value-changed
  // and touch-up-inside.
  void increment();
  void decrement();
  // 1 when the range is wider than 4, else 0.01.
  double step() const;

  SnapState snap() const { return snap_; }
  const std::shared_ptr<UISelectionFeedbackGenerator>& impact() const { return impact_; }
  const std::shared_ptr<CALayer>& thumb() const { return thumb_; }
  const std::shared_ptr<CALayer>& track() const { return track_; }
  const std::shared_ptr<CALayer>& fill() const { return fill_; }
  CGPoint startPoint() const { return startPoint_; }

  void layoutSubviews() override;
  bool beginTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
  bool continueTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
  void endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

 private:
  void setUp();
  void stepBy(double delta);
  // Where the thumb centre stands for a linear value.
  CGFloat thumbCentreFor(double value) const;
  // The linear value under x, not clamped.
  double valueAtX(CGFloat x) const;
  // The value after zero snapping, moving the snap state.
  double snapped(double v);
  CGFloat thumbDiameter() const { return bounds().size.height * heightRatio_; }

  double rawValue_ = 0;
  double exponent_ = 0;
  double minimumValue_ = 0;
  double maximumValue_ = 1;
  double heightRatio_ = 2.0 / 3.0;
  double trackHeightRatio_ = 1;
  bool zeroCentered_ = false;
  SnapState snap_ = SnapState::initial;
  std::shared_ptr<UISelectionFeedbackGenerator> impact_;
  std::shared_ptr<CALayer> thumb_, track_, fill_;
  CGPoint startPoint_{0, 0};
};
