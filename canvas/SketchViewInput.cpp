// Stroke input, first half: a touch beginning and moving, estimated values
// arriving late, a cancel, and the older stroke style's spans. A touch is
// routed to colour picking, the text editor or a stroke of the current
// brush; the stroke draws on the stage and reaches the layer only at its
// end (SketchViewInputEnd.cpp), so a cancelled stroke leaves no mark.
#include <cmath>

#include "brushes/Brush.h"
#include "brushes/BrushStrokeParams.h"
#include "brushes/settings/BrushSettingsBase.h"
#include "canvas/SketchStylus.h"
#include "canvas/SketchTextEditor.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewDelegate.h"
#include "canvas/tra_manager.h"
#include "documents/stats/SketchStats.h"
#include "platform/cg/ca_transform3d.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "util/transform.h"

namespace {

// Touches become strokes in three steps: beginning a stroke fills the shared parameters and
// creates `_stroke`, moves append points to it, and the brush paints on the stage from those
// points. Brushes of the newer style read the stroke object themselves, while the older style is
// fed by a callback that receives interpolated spans. `_stroke`, `_strokeParams`, the travelled
// distance and the last touch positions carry the state between calls. Beginning must come first
// because it resets them all. Cancelling clears the stage and frees the stroke without touching a
// layer's pixels.
constexpr int kStatStrokeBegan = 18;
constexpr int kStatStrokeCancelled = 19;
// Screen points a stroke may travel before gestures can no longer take over.
constexpr float kGestureTravel = 32;
// Tap-and-hold gives way to a stroke after this much travel (screen points).
constexpr float kHoldTravelFinger = 4, kHoldTravelPencil = 8;

}  // namespace

// Travel is compared in screen points, so zoom does not change the limit. The -1 set when a stroke
// begins is also below it, which lets a gesture start before the first move.
bool SketchView::gestureRecognizerShouldBegin(UIGestureRecognizer&) {
  return _distanceTravelledThisStroke < kGestureTravel;
}

// A stroke past the limit can still be cancelled while the stage holds no paint. A missing stage
// counts as empty through CGRectNull.
bool SketchView::canCancel() const {
  const CGRect staged = _compositor->stage() ? _compositor->stage()->bufferRect() : CGRectNull;
  return _distanceTravelledThisStroke < kGestureTravel || CGRectIsNull(staged) || CGRectIsEmpty(staged);
}

void SketchView::inputBegan(const std::shared_ptr<UITouch>& touch) {
  const auto self = std::static_pointer_cast<UIView>(shared_from_this());
  const CGPoint location = touch->locationInView(self);
  _strokeStartTime = touch->timestamp();
  if (_colorPickingEnabled) {
    colorPickTouchDown(location);
    NSNotificationCenter::defaultCenter()->postNotificationName(IMColorSampleCapturedNotification,
                                                                NSAny::object(self));
    return;
  }
  if (_tool == kToolText) return textInputBegan(location, touch);
  const auto layer = getLayer(_activeLayer);
  // A layer of type 1 gets no stroke: the touch ends here, and later moves find no new stroke from
  // it.
  if (layer && layer->type() == 1) {
    confirmRasterizeTextStoringUndo(true, nullptr, std::nullopt);
    return;
  }
  beginStroke(location, touch);
}

// With no editor open, the active layer decides. Without text data a new text layer is made and
// this touch is not forwarded; with text data the editor is activated first and then receives the
// touch.
void SketchView::textInputBegan(CGPoint location, const std::shared_ptr<UITouch>& touch) {
  if (!_textController) {
    const auto layer = getLayer(_activeLayer);
    if (!layer || !layer->textData()) return createTextLayerAt(location);
    textControllerActivate();
  }
  if (_textController) _textController->touchBegin(touch, location);
}

void SketchView::beginStroke(CGPoint location, const std::shared_ptr<UITouch>& touch) {
  const std::shared_ptr<Brush> brush = Brush::sharedInstance();
  _stats->performAction(kStatStrokeBegan);
  if (brush && brush->shouldStageUndo()) undoStage();
  // -1 marks a stroke that has not moved yet; the first move turns it into 0 before adding
  // distance.
  _distanceTravelledThisStroke = -1;
  // All earlier positions start at the touch point, so the first move measures its distance from
  // there and not from the previous stroke.
  _strokeStart = _prevTouch = _prevPrevTouch = _prevPrevPrevTouch = location;
  if (brush) brush->touchBegan();
  // The parameters must be filled before the brush receives them on the next line, and before any
  // point can reach it.
  fillStrokeParams();
  if (brush) brush->setStrokeParams(_strokeParams);
  _firstSpan = true;
  // Releases a stroke left by an earlier touch, whose pointer would otherwise be lost when the new
  // one is stored.
  freeStroke();
  _stroke = br_stroke_new();
  const auto self = std::static_pointer_cast<UIView>(shared_from_this());
  if (brush && brush->useNewStrokeStyle()) {
    br_stroke_begin(_stroke, sketch_stylus().strokePointFromTouch(*touch, self));
    brush->strokeNewBegin(_stroke);
  } else {
    // The callback and interpolation are set before the first point goes in, so that no span is
    // produced without a receiver. The stroke keeps a raw pointer to this view and must not be
    // used after the view is gone.
    br_stroke_set_callback(_stroke, deliverSpan, this);
    if (brush)
      br_stroke_set_interp(_stroke, int(unsigned(brush->getMaxInterpolation())), brush->getInterpolationRate());
    br_stroke_begin(_stroke, sketch_stylus().strokePointFromTouch(*touch, self));
  }
  if (_tool == kToolSelect) selectBegan(location);
  // Hold-to-pick is armed only for touches on the canvas; the old timer is stopped first so that
  // one at most is pending.
  if (_tapHoldColorPickEnabled && CGRectContainsPoint(CGRectMake(0, 0, _canvasSize.width, _canvasSize.height), location)) {
    stopColorPickTimer();
    // The timer block holds the view weakly, so a waiting timer does not keep a closed view alive.
    std::weak_ptr<SketchView> weak = std::static_pointer_cast<SketchView>(shared_from_this());
    _colorPickTimer = NSTimer::scheduledTimerWithTimeInterval(_tapHoldDelay, false, [weak](NSTimer&) {
      if (auto view = weak.lock()) view->onColorPickTimer();
    });
  }
}

void SketchView::fillStrokeParams() {
  const std::shared_ptr<Brush> brush = Brush::sharedInstance();
  int32_t blend = _toolBlend;
  // A tool blend of 0 means the brush's own blend is used: tool 0 with brush 3 gives 3, tool 5
  // with brush 3 gives 5. The eraser ignores both further down.
  if (blend == 0 && brush && brush->getSettings()) blend = int32_t(brush->getSettings()->blend());
  // Paint left on the stage would otherwise be merged together with the new stroke.
  _compositor->stage()->clear();
  _strokeParams->setCanvasSize(_canvasSize);
  _strokeParams->setColor(_brushColor);
  _strokeParams->setShapeMode(_shapeMode);
  _strokeParams->setStage(_compositor->stage());
  _strokeParams->setStageVector(_compositor->sharedStageVector());
  _strokeParams->setView(std::static_pointer_cast<UIView>(shared_from_this()));
  float translation[2], scale[2], rotation = 0, shear = 0;
  transform_decompose(CATransform3DMakeAffineTransform(transform()), translation, scale, &rotation, &shear);
  _strokeParams->setCanvasAngle(rotation);
  // The two axis scales are combined as a hypotenuse, so a view at scale 1 on both axes passes
  // about 1.41.
  _strokeParams->setCanvasScale(std::hypot(scale[0], scale[1]));
  _strokeParams->setActiveLayer(getLayer(_activeLayer));
  _strokeParams->setBlendMode(_tool == kToolEraser ? kEraseBlend : blend);
}

// The order of the tests matters: picking takes the touch before any tool, the fill tool waits for
// the touch to end, and an open text editor takes moves before a stroke can.
void SketchView::inputMoved(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
  const CGPoint location = touch->locationInView(std::static_pointer_cast<UIView>(shared_from_this()));
  if (_colorPickingEnabled) {
    colorPick(location);
    if (_colorSampleView) _colorSampleView->setCenter(location);
    return;
  }
  if (_tool == kToolFill) return;
  if (_textController) return _textController->touchMove(touch, location);
  if (_distanceTravelledThisStroke == -1) _distanceTravelledThisStroke = _distanceTravelledThisStrokeCanvas = 0;
  // The distance is in canvas units and is kept both raw and multiplied by the zoom. At zoom 2, a
  // move of 5 units adds 5 to the canvas total and 10 to the screen total.
  const float d = std::hypot(float(location.x - _prevTouch.x), float(location.y - _prevTouch.y));
  _distanceTravelledThisStrokeCanvas += d;
  _distanceTravelledThisStroke += d * float(calculateCanvasScale());
  if (_colorPickTimer) {
    const float limit = sketch_stylus().pencilIsConnected() ? kHoldTravelPencil : kHoldTravelFinger;
    // Travel equal to the limit keeps the timer. At zoom 2 a finger may move 2 canvas units, which
    // is 4 screen points, before holding gives way.
    if (_distanceTravelledThisStroke > limit) stopColorPickTimer();
  }
  if (_shapeMode != 0) {
    shapeMoved();  // the preview follows the finger; no points are added
  } else if (_tool == kToolSelect) {
    selectMoved(location);
  } else if (_stroke) {
    addStrokePoints(touch, event);
  }
  // The oldest position is overwritten first; in the reverse order all three would end up equal to
  // the new location.
  _prevPrevPrevTouch = _prevPrevTouch;
  _prevPrevTouch = _prevTouch;
  _prevTouch = location;
}

void SketchView::addStrokePoints(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
  const std::shared_ptr<Brush> brush = Brush::sharedInstance();
  if (!brush) return;
  const auto self = std::static_pointer_cast<UIView>(shared_from_this());
  sketch_stylus().strokeMove(_stroke, touch, self, event, brush->useCoalescedInput());
  if (brush->useNewStrokeStyle()) {
    // A frame is always requested; it draws what the brush's update
    // reports (the brush's own marks say no more), with whatever else was
    // marked meanwhile.
    MTKView::setNeedsDisplay();
    // The rectangle is dropped unread here, or the request made at the end of the stroke would
    // include it again.
    brush->dirtyRectReset();
    return;
  }
  requestBrushDirtyRect();
}

void SketchView::requestBrushDirtyRect() {
  const std::shared_ptr<Brush> brush = Brush::sharedInstance();
  if (!brush) return;
  const CGRect dirty = brush->dirtyRectGet();
  if (CGRectIsNull(dirty)) return;
  // Rounding goes outward so that partly covered pixels are redrawn: x from 2.3 to 6.4 becomes 2
  // to 7. Mirroring then widens the area to the reflected paint.
  setNeedsDisplayInRect(_compositor->stage()->expandRectForMirroring(CGRectIntegral(dirty)));
  brush->dirtyRectReset();
}

void SketchView::inputEstimatedPropertiesUpdated(const std::vector<std::shared_ptr<UITouch>>& touches) {
  const std::shared_ptr<Brush> brush = Brush::sharedInstance();
  if (!_stroke || !brush || !brush->useNewStrokeStyle()) return;
  const auto self = std::static_pointer_cast<UIView>(shared_from_this());
  for (const auto& touch : touches) {
    const std::optional<int64_t> index = touch->estimationUpdateIndex();
    if (!index) continue;
    // The search runs from the newest point back and stops at the first match. Predicted points
    // are passed over even when their index matches.
    for (int i = _stroke->point_count - 1; i >= 0; i--) {
      br_cp_s* cp = _stroke->points[i];
      if (cp->estimation_index != uint32_t(*index) || (cp->flags & BR_CP_PREDICTED)) continue;
      // The point's flags name the values that are still estimates; values without a flag are left
      // as they are.
      if (cp->flags & BR_CP_EST_FORCE)
        cp->pressure = sketch_stylus().applyPressureSensitivityCurveToForce(float(touch->force()));
      if (cp->flags & BR_CP_EST_ANGLES) {
        // Azimuth from -π to π maps to 0 to 1, so 0 gives 0.5 and π/2 gives 0.75. Altitude is
        // inverted: an upright pencil at π/2 gives 0, a flat one gives 1.
        cp->tilt_x = float(touch->azimuthAngleInView(self) / M_PI * 0.5 + 0.5);
        cp->tilt_y = float(1 - touch->altitudeAngle() / (M_PI / 2));
      }
      if (cp->flags & BR_CP_EST_LOCATION) {
        const CGPoint p = touch->preciseLocationInView(self);
        cp->pos_x = float(p.x);
        cp->pos_y = float(p.y);
      }
      // A flag is cleared only when no further update is expected for its value, so a later touch
      // can refine the point again. Azimuth and altitude share one flag and must both be settled.
      const unsigned expecting = touch->estimatedPropertiesExpectingUpdates();
      if (!(expecting & UITouchPropertyForce)) cp->flags &= ~uint32_t(BR_CP_EST_FORCE);
      if (!(expecting & (UITouchPropertyAzimuth | UITouchPropertyAltitude))) cp->flags &= ~uint32_t(BR_CP_EST_ANGLES);
      if (!(expecting & UITouchPropertyLocation)) cp->flags &= ~uint32_t(BR_CP_EST_LOCATION);
      br_stroke_invalidate_from(_stroke, unsigned(i));
      break;
    }
  }
}

void SketchView::inputCancel() {
  // Counted before freeStroke() clears the pointer that tells whether a stroke was under way.
  if (_stroke) _stats->performAction(kStatStrokeCancelled);
  if (_colorPickingEnabled) {
    NSNotificationCenter::defaultCenter()->postNotificationName(IMColorSampleEndNotification,
                                                                NSAny::object(_brushColor));
    _colorPickingEnabled = false;
    if (_colorSampleView) _colorSampleView->removeFromSuperview();
    _colorSampleView.reset();
    if (auto delegate = _sketchViewDelegate.lock()) delegate->colorPickEnd();
    return;
  }
  stopColorPickTimer();
  if (_textController && _textController->isDraggingToCreate()) {
    // The text layer made at "began" goes with its box.
    _textController->setUpdateBlock(nullptr);
    // The editor is dropped before undo() so that the undo runs with no editor open on the layer
    // it removes.
    _textController.reset();
    undo();
  }
  _distanceTravelledThisStroke = _distanceTravelledThisStrokeCanvas = 0;
  _strokeStart = _prevPrevTouch = _prevTouch;
  // The bounds are read before the clear, which empties them; they are needed to redraw the area
  // where the preview was showing.
  const CGRect staged = _compositor->stage()->bufferRect();
  _compositor->stage()->clear();
  if (!CGRectIsNull(staged) && staged.size.width > 0 && staged.size.height > 0) setNeedsDisplayInRect(staged);
  // The layer was not changed, so the undo step prepared at the beginning must not reach the
  // history.
  if (_stagedUndoAction) tra_action_destroy(_stagedUndoAction);
  _stagedUndoAction = nullptr;
  freeStroke();
}

void SketchView::stopColorPickTimer() {
  // Dropping the reference alone is not enough: a scheduled NSTimer is held by its run loop and
  // would still fire.
  if (_colorPickTimer) _colorPickTimer->invalidate();
  _colorPickTimer.reset();
}

void SketchView::freeStroke() {
  br_stroke_free(_stroke);
  // Other methods test this pointer to learn whether a stroke exists, so it must not keep the
  // freed address.
  _stroke = nullptr;
}

// The older stroke style: the stroke hands each interpolated span here.
void SketchView::deliverSpan(void* user, br_plot_s* plot) {
  auto& view = *static_cast<SketchView*>(user);
  const std::shared_ptr<Brush> brush = Brush::sharedInstance();
  // This function owns the plot and must free it on both ways out.
  if (!brush || plot->count <= 0) return br_plot_free(plot);
  BrushStrokeParams& params = *view._strokeParams;
  // The brush's begin waits for the first span because its pressure and direction come from
  // interpolated data. The loop below starts at 0 as well, so the first point is sent both as
  // begin and as move.
  if (view._firstSpan) {
    view._firstSpan = false;
    const br_float2 d = plot->tangent[0];
    brush->strokePressure(plot->pressure[0], std::hypot(d.x, d.y));
    params.setDirection(CGPointMake(d.x, d.y));
    brush->strokeBegin(CGPointMake(plot->x[0], plot->y[0]), plot->time[0]);
  }
  const float zoom = float(view.calculateCanvasScale());
  brush->strokeBatchBegin();
  for (int i = 0; i < plot->count; i++) {
    const br_float2 d = plot->tangent[i];
    // Direction, tilt and pressure are set before the move they belong to. A tangent of (0, 1)
    // gives a drawing angle of π/2, and velocity is multiplied by the zoom to follow the speed on
    // screen.
    params.setDrawingAngle(std::atan2(d.y, d.x));
    params.setDirection(CGPointMake(d.x, d.y));
    params.setTilt(plot->tilt[i]);
    brush->strokePressure(plot->pressure[i], plot->velocity[i] * zoom);
    brush->strokeMove(CGPointMake(plot->x[i], plot->y[i]), plot->time[i]);
  }
  brush->strokeBatchEnd();
  br_plot_free(plot);
}
