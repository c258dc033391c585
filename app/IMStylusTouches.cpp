// The drawing view's touches as the adapter sees them: the first pencil
// touch activates the pencil, the Wacom touch manager and the SonarPen
// touch handler follow every phase, and the adapter answers which touch is
// the stylus and which touches and gestures the view ignores.
#include <algorithm>

#include "app/IMStylus.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"

// Began, ended and cancelled: the handler takes the event, and the driver
// takes the idle level exactly while no touch is down.
void IMStylus::sonarPenTouches(const std::shared_ptr<UIEvent>& event, const std::shared_ptr<UIView>& view) {
  if (!_sonarPenTouchHandler) return;
  _sonarPenTouchHandler->handleTouches(event, view, _sonarPen && _sonarPen->penDown());
  if (_sonarPen) _sonarPen->setCalibratingIdle(_sonarPenTouchHandler->numberOfTouches() == 0);
}

void IMStylus::touchesBegan(const Touches& touches, const std::shared_ptr<UIEvent>& event,
                            const std::shared_ptr<UIView>& view) {
  if (!(_enabledTypes & IMStylusTypePencil) && !touches.empty() && touches.front()->type() == UITouchTypePencil &&
      !(_state == IMStylusStateJot && JotKit::shared()->isStylusConnected()))
    activatePencilStylus();
  if (_state == IMStylusStateWacom) WacomKit::shared()->touchManager().addTouches(touches, view, event);
  sonarPenTouches(event, view);
}

void IMStylus::touchesMoved(const Touches& touches, const std::shared_ptr<UIEvent>& event,
                            const std::shared_ptr<UIView>& view) {
  if (_state == IMStylusStateWacom) WacomKit::shared()->touchManager().moveTouches(touches, view, event);
  if (_state == IMStylusStateSonarPen && _sonarPen) {
    setPressure(float(_sonarPen->pressure()));
    if (_sonarPenTouchHandler) _sonarPenTouchHandler->handleTouches(event, view, _sonarPen->penDown());
  }
}

void IMStylus::touchesEnded(const Touches& touches, const std::shared_ptr<UIEvent>& event,
                            const std::shared_ptr<UIView>& view) {
  if (_state == IMStylusStateWacom) {
    WacomKit::shared()->touchManager().moveTouches(touches, view, event);
    WacomKit::shared()->touchManager().removeTouches(touches, view, event);
  }
  sonarPenTouches(event, view);
}

void IMStylus::touchesCancelled(const Touches& touches, const std::shared_ptr<UIEvent>& event,
                                const std::shared_ptr<UIView>& view) {
  if (_state == IMStylusStateWacom) WacomKit::shared()->touchManager().removeTouches(touches, view, event);
  sonarPenTouches(event, view);
}

bool IMStylus::touchIsStylus(const UITouch& touch) const {
  if (_state == IMStylusStateNone) return false;
  if (touch.type() == UITouchTypePencil) return true;
  if (_state == IMStylusStateSonarPen)
    return _sonarPenTouchHandler && _sonarPenTouchHandler->penTouch().get() == &touch;
  if (_state == IMStylusStateWacom) return trackedStylusTouchFor(touch) != nullptr;
  if (_state == IMStylusStateJot) return JotKit::shared()->touchType(touch) == JotTouchClassifier::kStylus;
  return false;
}

CGPoint IMStylus::touchLocationInView(const UITouch& touch, const std::shared_ptr<UIView>& view) const {
  if (const auto tracked = trackedStylusTouchFor(touch)) {
    tracked->refresh();
    const auto associated = tracked->associatedTouch();
    const auto from = associated && associated->view() ? associated->view() : (view ? view->superview() : nullptr);
    return view ? view->convertPointFromView(tracked->currentLocation(), from) : tracked->currentLocation();
  }
  return touch.preciseLocationInView(view);
}

// Jot, pencil and SonarPen: the inputs with which finger touches may be ignored.
bool IMStylus::ignoreTouches() const {
  return _ignoreTouches && _state > IMStylusStateNone && _state <= IMStylusStateSonarPen && ((0x4D >> _state) & 1);
}

bool IMStylus::ignoreGestures() const {
  return (_ignoreGestures && _state != IMStylusStateNone) || (_ignoreTouches && _state == IMStylusStateSonarPen);
}
