// Colour picking: the eyedropper mode (entered from the colour panel or by
// holding a finger still), the loupe that shows the picked colour at 128
// screen points whatever the zoom, and its end when another sampler took
// the colour.
#include "canvas/SketchColorLoupe.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "documents/stats/SketchStats.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMCompositor.h"

namespace {

constexpr int kStatColorPicked = 0;
constexpr CGFloat kLoupeSide = 128;

}  // namespace

void SketchView::switchToColorPickingMode() { _colorPickingEnabled = true; }

// The notification goes out while _brushColor still holds the previous colour, so an observer must
// take the new one from the notification's object.
void SketchView::colorPick(CGPoint point) {
  const std::shared_ptr<UIColor> color = _compositor->sampleColorAt(point);
  NSNotificationCenter::defaultCenter()->postNotificationName(IMColorChangeNotification, NSAny::object(color));
  _brushColor = color;
  _stats->performAction(kStatColorPicked);
}

void SketchView::colorPickTouchDown(CGPoint point) {
  // Picking comes first because the loupe is filled from _brushColor below.
  colorPick(point);
  if (!_colorSampleView) {
    _colorSampleView = SketchViewHost::colorLoupe(CGRectMake(0, 0, kLoupeSide, kLoupeSide));
    addSubview(_colorSampleView);
  }
  const std::shared_ptr<UIView> loupe = _colorSampleView;
  if (auto shows = std::dynamic_pointer_cast<SketchColorLoupe>(loupe)) shows->setColor(_brushColor);
  loupe->setCenter(point);
  const CGFloat zoom = calculateCanvasScale();
  // As a subview the loupe is scaled by the canvas zoom too, and 1 / zoom cancels that: at zoom 2
  // it grows from 0.125 to 0.5, which is 32 to 128 points on screen.
  loupe->setTransform(CGAffineTransformMakeScale(0.25 / zoom, 0.25 / zoom));
  loupe->setAlpha(0);
  UIView::animateWithDuration(0.2, [loupe, zoom] {
    loupe->setAlpha(1);
    loupe->setTransform(CGAffineTransformMakeScale(1 / zoom, 1 / zoom));
  });
}

void SketchView::colorPickCancel() {
  NSNotificationCenter::defaultCenter()->postNotificationName(IMColorSampleEndNotification, NSAny::object(_brushColor));
  _colorPickingEnabled = false;
}

// Cancels the input under way before picking starts; a timer brings no point of its own, so the
// loupe opens at the remembered _prevPrevTouch.
void SketchView::onColorPickTimer() {
  inputCancel();
  switchToColorPickingMode();
  colorPickTouchDown(_prevPrevTouch);
  _colorPickTimer.reset();
}

void SketchView::onColorChangeCaptured(const NSNotification& note) {
  // Both sides are compared as UIView addresses, since a base subobject may sit at another address
  // than the whole object. A note whose object is this view leaves the mode on.
  if (note.object().objectPointer() != static_cast<const void*>(static_cast<const UIView*>(this)))
    _colorPickingEnabled = false;
}
