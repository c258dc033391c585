// The slider's value map, layers, steps, fine adjustment and zero snapping.
#include "panels/IMSlider.h"

#include <algorithm>
#include <cmath>

#include "panels/IMStyle.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UISelectionFeedbackGenerator.h"
#include "platform/uikit/UITouch.h"
#include "util/UIColorAdditions.h"
#include "util/screen.h"

namespace {

// Where v lies between m and M as a share of the range, held in 0..1; 0
// for a range of zero width (or a value that is not a number).
double shareOf(double v, double m, double M) {
  const double r = M - m;
  // A zero range would divide by zero. An inverted one still works, as both differences are
  // negative: v = 3 between 4 and 0 gives -1 / -4 = 0.25.
  if (r == 0) return 0;
  const double t = (v - m) / r;
  return std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
}

// The maximum first, then the minimum: with an inverted range the minimum wins.
double clampToRange(double v, double m, double M) { return std::max(std::min(v, M), m); }

}  // namespace

IMSlider::IMSlider(CGRect frame) : UIControl(frame) {
  impact_ = UISelectionFeedbackGenerator::make();
  track_ = CALayer::layer();
  fill_ = CALayer::layer();
  thumb_ = CALayer::layer();
  setUp();
}

void IMSlider::setUp() {
  const CGFloat h = bounds().size.height;
  track_->setBackgroundColor(IMStyle::color(kIMStyleBtnDefaultBg)->CGColor());
  layer()->addSublayer(track_);
  fill_->setBackgroundColor(IMStyle::color(kIMStyleAccent)->CGColor());
  layer()->addSublayer(fill_);
  auto thumbColor = IMStyle::color(kIMStyleSliderThumb);
  thumb_->setBounds(CGRectMake(0, 0, h, h));
  thumb_->setBackgroundColor(thumbColor->CGColor());
  thumb_->setCornerRadius(h / 2);
  thumb_->setBorderWidth(0.75);
  thumb_->setBorderColor(colorMultiplied(*thumbColor, 0.8)->CGColor());
  layer()->addSublayer(thumb_);
}

void IMSlider::setValue(double value) {
  // Callers need not clamp first. The next layout places thumb and fill from rawValue_, and no
  // control event is sent, so a change from code does not pass for one by the user.
  rawValue_ = clampToRange(value, minimumValue_, maximumValue_);
  setNeedsLayout();
}

double IMSlider::scaledValue() const {
  if (exponent_ == 0) return rawValue_;
  const double m = minimumValue_, r = maximumValue_ - minimumValue_;
  if (r == 0) return m;
  // The share of the range is raised to the exponent: with exponent 2 on 0..100, a linear 50 gives
  // 0.5 squared = 0.25, shown as 25.
  return m + r * std::pow(shareOf(rawValue_, m, maximumValue_), exponent_);
}

void IMSlider::setScaledValue(double shown) {
  const double m = minimumValue_, r = maximumValue_ - minimumValue_;
  if (exponent_ == 0) return setValue(shown);
  if (r == 0 || std::isnan(shown)) return setValue(m);
  // The inverse of scaledValue, using the reciprocal of the exponent: a shown 25 on 0..100 with
  // exponent 2 gives the square root of 0.25, a linear 50.
  double t = m + r * std::pow(shareOf(clampToRange(shown, m, maximumValue_), m, maximumValue_), 1 / exponent_);
  // A negative exponent can turn a share of 0 into infinity; the minimum is used then.
  setValue(std::isfinite(t) ? t : m);
}

void IMSlider::setMinimumValue(double m) {
  minimumValue_ = m;
  // The new end is stored first because setValue clamps against it. Raising the minimum to 10
  // while the maximum is still 1 gives 10, and a later maximum of 100 leaves that alone.
  if (rawValue_ < m) setValue(m);
}

void IMSlider::setMaximumValue(double m) {
  maximumValue_ = m;
  if (rawValue_ > m) setValue(m);
}

double IMSlider::step() const { return maximumValue_ - minimumValue_ > 4 ? 1.0 : 0.01; }

void IMSlider::stepBy(double delta) {
  // Steps are taken in shown units, so the thumb moves unevenly under an exponent: with exponent 2
  // on 0..100, going from 25 to 26 moves the linear value from 50 to about 50.99.
  setScaledValue(clampToRange(scaledValue() + delta, minimumValue_, maximumValue_));
  sendActionsForControlEvents(UIControlEventValueChanged);
  sendActionsForControlEvents(UIControlEventTouchUpInside);
}

void IMSlider::increment() { stepBy(step()); }
void IMSlider::decrement() { stepBy(-step()); }

CGFloat IMSlider::thumbCentreFor(double value) const {
  const CGFloat r = thumbDiameter() / 2;
  // The centre travels from r to width - r, which keeps the thumb inside the bounds: at 240 × 36
  // with the default ratio the diameter is 24, the centre runs from 12 to 228, and 0.5 on 0..1
  // stands at 120.
  return r + static_cast<CGFloat>(shareOf(value, minimumValue_, maximumValue_)) * (bounds().size.width - 2 * r);
}

double IMSlider::valueAtX(CGFloat x) const {
  const CGFloat r = thumbDiameter() / 2, span = bounds().size.width - 2 * r;
  // With no room for the thumb to travel, x says nothing about the value, so the current one is
  // kept.
  if (span <= 0) return rawValue_;
  return minimumValue_ + static_cast<double>((x - r) / span) * (maximumValue_ - minimumValue_);
}

void IMSlider::layoutSubviews() {
  UIControl::layoutSubviews();
  CATransaction::begin();
  // Without this the layers would animate each change implicitly and trail behind the finger.
  CATransaction::setDisableActions(true);
  const CGFloat H = bounds().size.height, W = bounds().size.width;
  const CGFloat D = thumbDiameter(), r = D / 2, T = D * static_cast<CGFloat>(trackHeightRatio_);
  const CGFloat y = std::floor((H - T) / 2);
  track_->setFrame(CGRectMake(0, y, W, T));
  track_->setCornerRadius(T / 2);
  const CGFloat x = thumbCentreFor(rawValue_);
  // The pressed scale stays on while the frame moves: set the frame unscaled.
  const CATransform3D pressed = thumb_->transform();
  thumb_->setTransform(CATransform3DIdentity);
  thumb_->setFrame(CGRectMake(x - r, (H - D) / 2, D, D));
  thumb_->setTransform(pressed);
  thumb_->setCornerRadius(r);
  if (zeroCentered_) {
    fill_->setCornerRadius(0);
    fill_->setMaskedCorners(kCALayerAllCorners);
    // The fill spans from the middle to the thumb's centre on either side: 240 wide on -1..1, a
    // value of -0.5 puts the centre at 66 and the fill from 66 to 120.
    fill_->setFrame(rawValue_ < 0 ? CGRectMake(x, y, W / 2 - x, T) : CGRectMake(W / 2, y, x - W / 2, T));
  } else {
    fill_->setFrame(CGRectMake(0, y, x, T));
    fill_->setMaskedCorners(kCALayerMinXMinYCorner | kCALayerMinXMaxYCorner);
    fill_->setCornerRadius(T / 2);
  }
  CATransaction::commit();
}

bool IMSlider::beginTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
  if (!UIControl::beginTrackingWithTouch(touch, event)) return false;
  const CGPoint p = touch->locationInView(sharedView());
  const CGFloat D = thumbDiameter(), x = thumbCentreFor(rawValue_), W = bounds().size.width;
  if (std::fabs(p.x - x) > D) {  // a tap beside the thumb: one step toward it, no drag
    stepBy(p.x < x ? -step() : step());
    return false;
  }
  startPoint_ = p;
  // Set afresh for each drag. With a thumb of 24, a start within 6 points of the middle counts as
  // startSnapped, so small moves off zero are not pulled straight back.
  snap_ = zeroCentered_ && std::fabs(p.x - W / 2) <= D / 4 ? SnapState::startSnapped : SnapState::initial;
  thumb_->setTransform(CATransform3DMakeScale(kPressedScale, kPressedScale, kPressedScale));
  return true;
}

double IMSlider::snapped(double v) {
  // Where the thumb centre would stand for v, not held on the track.
  const CGFloat D = thumbDiameter(), r = D / 2, W = bounds().size.width;
  const double range = maximumValue_ - minimumValue_;
  const double p = range == 0 ? r : r + (v - minimumValue_) / range * (W - 2 * r);
  const double dist = std::fabs(p - W / 2);
  // Catching and letting go use different distances so that the thumb does not flicker at the
  // edge: with a thumb of 24 it catches within 3 points of the middle and lets go beyond 12. The
  // returned 0 stands at the middle only when the range is symmetric about zero.
  switch (snap_) {
    case SnapState::initial:
      if (dist <= D / 8) {
        snap_ = SnapState::snapped;
        impact_->selectionChanged();
        return 0;
      }
      return v;
    case SnapState::startSnapped:
      if (dist > D / 2) snap_ = SnapState::initial;
      return v;
    case SnapState::snapped:
      if (dist <= D / 2) return 0;
      snap_ = SnapState::initial;
      return v;
    case SnapState::unsnapped:
      return v;
  }
  return v;
}

bool IMSlider::continueTrackingWithTouch(const std::shared_ptr<UITouch>& touch,
                                         const std::shared_ptr<UIEvent>& event) {
  if (!UIControl::continueTrackingWithTouch(touch, event) || !isTracking()) return false;
  const CGPoint p = touch->locationInView(sharedView());
  double v = valueAtX(p.x);
  const CGFloat away = std::fabs(p.y - startPoint_.y);
  if (away >= kFineDistance) {
    // Fine mode adds the finger's last movement, times a gain, to the current value instead of
    // jumping to the finger. The gain shrinks with distance: on a screen 800 high it is about 0.57
    // at 40 points and about 0.16 at 239.
    const double previous = valueAtX(touch->previousLocationInView(sharedView()).x);
    const double hs = screen_size().height;
    const double a = away - (kFineDistance - 1);
    const double gain = hs > 0 ? 1 - std::pow(std::min(a / hs, 1.0), 1.0 / 8) : 0;
    v = clampToRange(rawValue_ + (v - previous) * gain, minimumValue_, maximumValue_);
  }
  if (zeroCentered_) v = snapped(v);
  setValue(v);
  sendActionsForControlEvents(UIControlEventValueChanged, event);
  return true;
}

void IMSlider::endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
  UIControl::endTrackingWithTouch(touch, event);
  // The final position takes the same path as a move, which drops it if the control no longer
  // tracks. The scale is reset either way, even with a null touch.
  if (touch) continueTrackingWithTouch(touch, event);
  thumb_->setTransform(CATransform3DIdentity);
}

void IMSlider::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  thumb_->setTransform(CATransform3DIdentity);
  UIControl::touchesCancelled(touches, event);
}
