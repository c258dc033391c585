// Stroke points from the three kinds of sample: platform touches (finger
// or pencil), the Jot kit's stroke objects, and the Wacom touch manager's
// tracked stylus touch. The pencil's pressure is its force over the sine
// of its altitude, the altitude taken no lower than kMinPencilAltitude so
// that a pencil lying flat still gives a finite pressure.
#include <cmath>
#include <typeinfo>

#include "app/IMStylus.h"
#include "platform/cg/ca_transform3d.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIWindow.h"
#include "util/transform.h"

namespace {

// 0.05 rad (about 3°): force 1 at this altitude or below gives pressure 20.
constexpr float kMinPencilAltitude = 0.05f;
constexpr float kPi = 3.1415927f;

const JotStroke* asJotStroke(const UITouch& touch) {
  return typeid(touch) == typeid(UITouch) ? nullptr : dynamic_cast<const JotStroke*>(&touch);
}

const WacomTrackedTouch* asTrackedTouch(const UITouch& touch) {
  return typeid(touch) == typeid(UITouch) ? nullptr : dynamic_cast<const WacomTrackedTouch*>(&touch);
}

bool isPlatformTouch(const UITouch& touch) { return !asJotStroke(touch) && !asTrackedTouch(touch); }

// The view's rotation as an azimuth in [0.5, 1): 0.75 when unrotated.
float rotationAzimuth(const std::shared_ptr<UIView>& view) {
  float translation[2], scale[2], rotation = 0, shear = 0;
  if (!view || !transform_decompose(CATransform3DMakeAffineTransform(view->transform()), translation, scale, &rotation,
                                    &shear))
    rotation = 0;
  const float sum = float(double(rotation) + M_PI / 2 + M_PI);
  return std::fmod(sum, kPi) / kPi * 0.5f + 0.5f;
}

}  // namespace

// Window space to the view's, worked out once for all the samples of one
// move instead of once per sample and property.
struct IMStylus::ViewMapping {
  CGAffineTransform toView = CGAffineTransformIdentity;
  CGFloat turn = 0;         // subtracted from a window-space azimuth
  float rotationAzimuth = 0.75f;
  bool convert = false;
  ViewMapping(const std::shared_ptr<UIWindow>& window, const std::shared_ptr<UIView>& view)
      : rotationAzimuth(::rotationAzimuth(view)) {
    if (!view || !window || view == std::static_pointer_cast<UIView>(window)) return;
    convert = true;
    toView = CGAffineTransformConcat(window->transformToRoot(), CGAffineTransformInvert(view->transformToRoot()));
    const CGAffineTransform t =
        CGAffineTransformConcat(view->transformToRoot(), CGAffineTransformInvert(window->transformToRoot()));
    turn = std::atan2(t.b, t.a);
  }
  CGPoint location(const UITouch& touch) const {
    const CGPoint p = touch.preciseLocationInView(nullptr);
    return convert ? CGPointApplyAffineTransform(p, toView) : p;
  }
  CGFloat azimuth(const UITouch& touch) const {
    CGFloat a = touch.azimuthAngleInView(nullptr);
    if (!convert) return a;
    a -= turn;
    while (a > M_PI) a -= 2 * M_PI;
    while (a <= -M_PI) a += 2 * M_PI;
    return a;
  }
};

std::shared_ptr<WacomTrackedTouch> IMStylus::trackedStylusTouchFor(const UITouch& touch) const {
  if (_state != IMStylusStateWacom) return nullptr;
  const auto& tracked = WacomKit::shared()->touchManager().trackedStylusTouch();
  return tracked && tracked->associatedTouch().get() == &touch ? tracked : nullptr;
}

br_cp_s* IMStylus::strokePointFromTouch(const UITouch& touch, const std::shared_ptr<UIView>& view) {
  br_cp_s* cp = br_cp_new();
  cp->pressure = 1;
  const JotStroke* jot = asJotStroke(touch);
  const WacomTrackedTouch* tracked = asTrackedTouch(touch);
  std::shared_ptr<WacomTrackedTouch> stand_in;
  if (!jot && !tracked && (stand_in = trackedStylusTouchFor(touch))) tracked = stand_in.get();
  if (jot) {
    setPressure(jot->pressure());
    cp->time = jot->timestamp();
    cp->pressure = pressure();
    cp->flags |= BR_CP_STYLUS;
    _tilt = cp->tilt_y = float(1 - jot->altitudeAngle() / (M_PI / 2));
    const CGPoint p = jot->locationInView(view);
    cp->pos_x = float(p.x);
    cp->pos_y = float(p.y);
  } else if (tracked) {
    const auto associated = tracked->associatedTouch();
    const auto from = associated && associated->view() ? associated->view() : (view ? view->superview() : nullptr);
    const CGPoint p = view ? view->convertPointFromView(tracked->currentLocation(), from) : tracked->currentLocation();
    cp->flags |= BR_CP_STYLUS;
    cp->pressure = pressure();
    cp->time = associated ? associated->timestamp() : tracked->timestamp();
    cp->pos_x = float(p.x);
    cp->pos_y = float(p.y);
  } else if (platformTouchPoint(cp, touch, view)) {
    return cp;  // a pencil keeps its own azimuth
  }
  cp->tilt_x = _moveMapping ? _moveMapping->rotationAzimuth : rotationAzimuth(view);
  return cp;
}

// Fills the point from a platform touch; returns the point for a pencil
// touch (finished), nullptr for a finger (its azimuth is still to come).
br_cp_s* IMStylus::platformTouchPoint(br_cp_s* cp, const UITouch& touch, const std::shared_ptr<UIView>& view) {
  const bool pencil = touch.type() == UITouchTypePencil;
  cp->time = touch.timestamp();
  if (touch.maximumPossibleForce() != 0) {
    float f = float(touch.force());
    if (pencil) {
      const float altitude = float(touch.altitudeAngle());
      f /= std::sin(altitude >= kMinPencilAltitude ? altitude : kMinPencilAltitude);
    }
    setPressure(f);
    cp->pressure = pressure();
    cp->flags |= BR_CP_FORCE;
  }
  if (_state == IMStylusStateJaja || _state == IMStylusStatePogo || _state == IMStylusStateSonarPen) {
    cp->pressure = pressure();
    cp->flags |= BR_CP_STYLUS;
  }
  if (pencil) cp->flags |= BR_CP_STYLUS | BR_CP_PENCIL;
  const CGFloat azimuth = _moveMapping ? _moveMapping->azimuth(touch) : touch.azimuthAngleInView(view);
  _azimuth = cp->tilt_x = float(azimuth / M_PI * 0.5 + 0.5);
  _tilt = cp->tilt_y = float(1 - touch.altitudeAngle() / (M_PI / 2));
  if (const std::optional<int64_t> index = touch.estimationUpdateIndex()) {
    const unsigned expecting = touch.estimatedPropertiesExpectingUpdates();
    cp->estimation_index = uint32_t(*index);
    if (expecting & UITouchPropertyForce) cp->flags |= BR_CP_EST_FORCE;
    if (expecting & (UITouchPropertyAzimuth | UITouchPropertyAltitude)) cp->flags |= BR_CP_EST_ANGLES;
    if (expecting & UITouchPropertyLocation) cp->flags |= BR_CP_EST_LOCATION;
  }
  const CGPoint p = _moveMapping ? _moveMapping->location(touch) : touch.preciseLocationInView(view);
  cp->pos_x = float(p.x);
  cp->pos_y = float(p.y);
  return pencil ? cp : nullptr;
}

// A kit's sample: with coalescing, one point per coalesced sample (none
// when there are none); otherwise the sample itself.
template <class Sample>
void IMStylus::addSamples(br_stroke_s* stroke, const Sample& sample,
                          const std::vector<std::shared_ptr<Sample>>& coalesced, const std::shared_ptr<UIView>& view,
                          bool useCoalesced) {
  if (!useCoalesced) {
    br_stroke_add_point(stroke, strokePointFromTouch(sample, view));
    return;
  }
  for (const auto& s : coalesced) br_stroke_add_point(stroke, strokePointFromTouch(*s, view));
}

void IMStylus::strokeMove(br_stroke_s* stroke, const std::shared_ptr<UITouch>& touch,
                          const std::shared_ptr<UIView>& view, const std::shared_ptr<UIEvent>& event,
                          bool useCoalesced) {
  if (const JotStroke* jot = asJotStroke(*touch)) {
    addSamples(stroke, *jot, jot->coalescedJotStrokes(), view, useCoalesced);
    return;
  }
  if (!isPlatformTouch(*touch)) return;
  if (const auto tracked = trackedStylusTouchFor(*touch)) {
    addSamples(stroke, *tracked, tracked->coalescedTrackedTouches(), view, useCoalesced);
    return;
  }
  if (!useCoalesced || !event) {
    br_stroke_add_point(stroke, strokePointFromTouch(*touch, view));
    return;
  }
  const ViewMapping mapping(touch->window(), view);
  _moveMapping = &mapping;
  br_stroke_predict_clear(stroke);
  for (const auto& sample : event->coalescedTouchesForTouch(touch))
    br_stroke_add_point(stroke, strokePointFromTouch(*sample, view));
  for (const auto& sample : event->predictedTouchesForTouch(touch))
    br_stroke_add_predicted(stroke, strokePointFromTouch(*sample, view));
  _moveMapping = nullptr;
}
