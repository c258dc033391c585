// The super slider's mapping, stepping, fine adjustment, images and bubble.
#include "panels/IMSuperSlider.h"

#include <algorithm>
#include <cmath>

#include "panels/HoverView.h"
#include "panels/IMStyle.h"
#include "platform/cg/cg_context.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITouch.h"
#include "util/UIColorAdditions.h"
#include "util/screen.h"

namespace {

// An ellipse inset by 1 point in a d × d image at the screen's scale.
std::shared_ptr<UIImage> disc(float d, const std::shared_ptr<UIColor>& fill, const std::shared_ptr<UIColor>& stroke) {
  // Remembers the context that was current before, because an image context that could not be
  // opened leaves this one current. Comparing the two afterwards keeps the disc from being drawn
  // into someone else's context and keeps the End call from closing a context this function never
  // opened.
  CGContextRef outer = UIGraphicsGetCurrentContext();
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(d, d), false, UIScreen::mainScreen()->scale());
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  if (!ctx || ctx == outer) return nullptr;  // no pixel memory for it
  CGRect r = CGRectInset(CGRectMake(0, 0, d, d), 1, 1);
  CGContextSetFillColorWithColor(ctx, fill->CGColor());
  CGContextFillEllipseInRect(ctx, r);
  if (stroke) {
    CGContextSetStrokeColorWithColor(ctx, stroke->CGColor());
    CGContextSetLineWidth(ctx, 0.75);
    CGContextStrokeEllipseInRect(ctx, r);
  }
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

}  // namespace

IMSuperSlider::~IMSuperSlider() { cancelFadeOut(); }

// The range decides, not the ends: 0 to 4 steps by 0.01 and 10 to 15 steps by 1.
float IMSuperSlider::step() const { return maximumValue() - minimumValue() > 4.0f ? 1.0f : 0.01f; }

// Turns the thumb position into the shown value. For a range of 0 to 100 and exponent 2, a thumb
// at 50 gives t = 0.5, and 0.5 squared is 0.25, so 25 is shown.
float IMSuperSlider::expValue() const {
  const float m = minimumValue(), r = maximumValue() - minimumValue();
  if (exponent_ == 0 || r == 0) return value();
  double t = std::clamp((static_cast<double>(value()) - m) / r, 0.0, 1.0);
  return static_cast<float>(m + r * std::pow(t, exponent_));
}

void IMSuperSlider::setExpValue(float shown) {
  const float m = minimumValue(), r = maximumValue() - minimumValue();
  if (exponent_ == 0) return setValue(shown);
  if (r == 0 || !std::isfinite(shown)) return setValue(m);
  double s = std::clamp((static_cast<double>(shown) - m) / r, 0.0, 1.0);
  setValue(static_cast<float>(m + r * std::pow(s, 1 / exponent_)));
}

// Steps in shown units, not thumb units: with 0 to 100 and exponent 2, a step from 25 shows 26 and
// moves the thumb from 50 to about 51. Both events are sent, so listeners for the end of a touch
// hear of steps too.
void IMSuperSlider::stepBy(float delta) {
  setExpValue(std::clamp(expValue() + delta, minimumValue(), maximumValue()));
  sendActionsForControlEvents(UIControlEventValueChanged);
  sendActionsForControlEvents(UIControlEventTouchUpInside);
}

void IMSuperSlider::increment() {
  stepBy(step());
  if (showHoverView_) fadeInHoverView();
}

void IMSuperSlider::decrement() {
  stepBy(-step());
  if (showHoverView_) fadeInHoverView();
}

// The track takes two thirds of the height, roughly centred: for a height of 30 it starts at 5 and
// is 20 high.
CGRect IMSuperSlider::trackRectForBounds(CGRect b) const {
  const float h = static_cast<float>(b.size.height);
  return CGRectMake(b.origin.x, b.origin.y + std::round(h / 3 * 0.5f), b.size.width, std::round(2 * h / 3));
}

void IMSuperSlider::layoutSubviews() {
  UISlider::layoutSubviews();
  const float d = std::round(2 * static_cast<float>(bounds().size.height) / 3);
  // The images depend on the height alone, so a change of width redraws nothing. The new height is
  // stored before drawing because drawImages resets it to 0 when it fails.
  if (d == trackHeight_) return;
  trackHeight_ = d;
  if (d > 0) drawImages(d);
}

void IMSuperSlider::drawImages(float d) {
  // The rim is the thumb colour scaled by 200/255, about 0.78 of its brightness.
  auto thumb = disc(d, IMStyle::color(kIMStyleSliderThumb),
                    colorMultiplied(*IMStyle::color(kIMStyleSliderThumb), 200.0f / 255.0f));
  auto min = disc(d, IMStyle::color(kIMStyleSliderMin), nullptr);
  auto max = disc(d, IMStyle::color(kIMStyleSliderMax), nullptr);
  if (!thumb || !min || !max) {
    trackHeight_ = 0;  // keep the images there are; the next layout tries again
    return;
  }
  for (unsigned state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateDisabled,
                         UIControlStateSelected}) {
    setThumbImage(thumb, state);
  }
  // The caps are half a disc each, 10 points for d = 20, so the rounded ends are not stretched
  // with the track.
  UIEdgeInsets caps = UIEdgeInsetsMake(0, d / 2, 0, d / 2);
  setMinimumTrackImage(min->resizableImageWithCapInsets(caps, UIImageResizingModeStretch), UIControlStateNormal);
  setMaximumTrackImage(max->resizableImageWithCapInsets(caps, UIImageResizingModeStretch), UIControlStateNormal);
  setNeedsDisplay();
}

void IMSuperSlider::setValue(float v, bool animated) {
  UISlider::setValue(v, animated);
  // The bubble is refreshed in this override, so drags and steps keep it current alike; it reads
  // the mapped value back after the platform has stored v.
  if (hoverView_) hoverView_->setValue(expValue());
}

// On a track 200 points wide starting at 0, with a range of 0 to 100, x = 50 gives 25 and x = 250
// gives 125. A track without width gives the current value instead of dividing by zero.
float IMSuperSlider::valueAtX(CGFloat x) const {
  CGRect track = trackRectForBounds(bounds());
  const float r = maximumValue() - minimumValue();
  if (track.size.width <= 0) return value();
  return minimumValue() + static_cast<float>((x - track.origin.x) / track.size.width) * r;
}

bool IMSuperSlider::beginTrackingWithTouch(const std::shared_ptr<UITouch>& touch,
                                           const std::shared_ptr<UIEvent>& event) {
  // The platform slider decides whether the touch is on the thumb. If not, the tap is one step
  // towards the finger, and returning false keeps a drag from starting.
  const bool onThumb = UISlider::beginTrackingWithTouch(touch, event);
  CGPoint p = touch->locationInView(sharedView());
  if (onThumb) {
    startPoint_ = p;
  } else {
    CGRect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), value());
    stepBy(p.x < thumb.origin.x ? -step() : step());
  }
  if (showHoverView_) fadeInHoverView();
  return onThumb;
}

bool IMSuperSlider::continueTrackingWithTouch(const std::shared_ptr<UITouch>& touch,
                                              const std::shared_ptr<UIEvent>& event) {
  if (!isTracking()) return false;
  CGPoint p = touch->locationInView(sharedView());
  float v = valueAtX(p.x);
  const float distance = std::fabs(static_cast<float>(p.y) - static_cast<float>(startPoint_.y));
  if (distance >= kFineDistance) {
    const float previous = valueAtX(touch->previousLocationInView(sharedView()).x);
    const float hs = static_cast<float>(screen_size().height);
    // Subtracting 39 keeps the ratio above zero at the threshold. On a screen 800 high, 40 points
    // away gives a gain of about 0.57, 439 points about 0.08, and from 839 points the gain is 0
    // and the thumb stands still.
    float ratio = hs > 0 ? (distance - 39) / hs : 1;
    if (ratio > 1) ratio = 1;
    const float gain = 1 - std::pow(ratio, 1.0f / 8);
    // Only the finger's movement since its last position counts here, so the value doesn't jump to
    // the finger when fine adjustment begins.
    v = std::clamp(value() + (v - previous) * gain, minimumValue(), maximumValue());
  }
  setValue(v);
  if (isContinuous()) sendActionsForControlEvents(UIControlEventValueChanged, event);
  if (hoverView_) updateHoverView();
  // The state is read again because an action sent above may have ended the tracking.
  return isTracking();
}

void IMSuperSlider::endTrackingWithTouch(const std::shared_ptr<UITouch>&, const std::shared_ptr<UIEvent>& event) {
  // This last event lets a slider that isn't continuous report the result of a drag.
  if (isTracking()) sendActionsForControlEvents(UIControlEventValueChanged, event);
  fadeOutHoverView();
}

void IMSuperSlider::cancelTrackingWithEvent(const std::shared_ptr<UIEvent>&) { fadeOutHoverView(); }

void IMSuperSlider::placeHoverView() {
  // The bubble is a subview of the slider, so the negative y puts its centre above the top edge,
  // over the middle of the thumb.
  CGRect thumb = thumbRectForBounds(bounds(), bounds(), value());
  hoverView_->setCenter(CGPointMake(CGRectGetMidX(thumb), -bounds().size.height / 2));
}

void IMSuperSlider::cancelFadeOut() {
  if (fadeOut_) fadeOut_->invalidate();
  fadeOut_ = nullptr;
}

void IMSuperSlider::fadeInHoverView() {
  // The bubble is made on first use and then kept. The percentage setting is read only at this
  // point.
  if (!hoverView_) {
    hoverView_ = HoverView::make();
    hoverView_->setPercentage(showHoverAsPercentage_);
    hoverView_->setUserInteractionEnabled(false);
    hoverView_->setBounds(CGRectMake(0, 0, 96, 40));
    hoverView_->setAlpha(0);
    addSubview(hoverView_);
  }
  auto bubble = hoverView_;
  UIView::animateWithDuration(kBubbleFadeSeconds, [bubble] { bubble->setAlpha(1); });
  hoverView_->setValue(expValue());
  placeHoverView();
  // The old timer goes first, so repeated steps restart the delay instead of being cut short by an
  // earlier one. The new timer holds the slider weakly and doesn't keep it alive.
  cancelFadeOut();
  std::weak_ptr<IMSuperSlider> weak = std::static_pointer_cast<IMSuperSlider>(sharedView());
  fadeOut_ = NSTimer::scheduledTimerWithTimeInterval(kBubbleFadeDelay, false, [weak](NSTimer&) {
    if (auto slider = weak.lock()) slider->fadeOutHoverView();
  });
}

void IMSuperSlider::updateHoverView() {
  if (!hoverView_) return;
  // With no timer left, the bubble stays up for the whole drag, until the end or cancel of
  // tracking fades it out.
  cancelFadeOut();
  hoverView_->setAlpha(1);
  hoverView_->setValue(expValue());
  placeHoverView();
}

void IMSuperSlider::fadeOutHoverView() {
  if (!hoverView_) return;
  auto bubble = hoverView_;
  // Starting from the current state lets a fade-out take over smoothly from an unfinished fade-in.
  // The view stays in place at alpha 0 for the next use.
  UIView::animateWithDuration(kBubbleFadeSeconds, 0, UIViewAnimationOptionBeginFromCurrentState,
                              [bubble] { bubble->setAlpha(0); }, nullptr);
}
