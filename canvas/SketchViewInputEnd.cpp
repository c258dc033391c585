// Stroke input, second half: a touch ending. The stroke is finished, the
// tiles it touched are recorded as one undo step (before anything changes),
// then the stage is merged into the active layer. The recent colours and
// the previous tool are kept here, and the erase switch's blend returns.
#include <algorithm>
#include <cmath>

#include "brushes/Brush.h"
#include "brushes/BrushAirbrush.h"
#include "brushes/BrushStrokeParams.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/settings/BrushPresetSettings.h"
#include "brushes/tool_table.h"
#include "canvas/SketchStylus.h"
#include "canvas/SketchTextEditor.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewDelegate.h"
#include "documents/stats/SketchStats.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UITouch.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "util/UIColorAdditions.h"

namespace {

// A lifted finger is handled by a chain of early exits for colour picking, text, a hidden layer
// and the fill tool; what remains is a shape, a selection or a brush stroke. Those three finish
// their work and then share one step that merges whatever the stage holds. That step depends on
// order: undo data is stored before the merge, and the stage's bounds and parts are read before it
// is cleared. `_stroke` is freed on the colour picking, hidden layer, fill and merge paths.
constexpr int kStatStrokeApplied = 20;
constexpr int32_t kBlendClippedOn = 20;

bool has_area(CGRect r) { return !CGRectIsNull(r) && r.size.width > 0 && r.size.height > 0; }

}  // namespace

void SketchView::inputEnded(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
  const CGPoint location = touch->locationInView(std::static_pointer_cast<UIView>(shared_from_this()));
  if (_colorPickingEnabled) return colorPickEnded(location);
  // Stopped first, so that a hold cannot turn into colour picking once the finger is up.
  stopColorPickTimer();
  if (_textController) return _textController->touchEnd(touch, location);
  if (endOnHiddenLayer(location)) return;
  // Runs before the fill branch so that fills update the recent colours too; paint dropped on a
  // hidden layer does not.
  rememberColorAndTool();
  if (_tool == kToolFill) {
    // The far edges are excluded: on a canvas 1000 wide, x = 999.5 fills and x = 1000 does not.
    if (location.x >= 0 && location.x < _canvasSize.width && location.y >= 0 && location.y < _canvasSize.height) {
      floodFillFromPoint(location);
      _stats->performAction(brushStat(_tool));
    }
    freeStroke();
    return;
  }
  if (_shapeMode != 0) {
    shapeEnded(location);
  } else if (_tool == kToolSelect) {
    selectEnded(touch->timestamp() - _strokeStartTime);
  } else {
    endBrushStroke(touch, event);
  }
  recordAndApplyStroke();
}

void SketchView::colorPickEnded(CGPoint location) {
  // Samples once more at the lift point, so the notification below carries the final colour.
  colorPick(location);
  _colorPickingEnabled = false;
  NSNotificationCenter::defaultCenter()->postNotificationName(IMColorSampleEndNotification,
                                                              NSAny::object(_brushColor));
  // The local pointer is captured by both animation blocks and keeps the view alive until it has
  // been removed.
  if (const std::shared_ptr<UIView> loupe = _colorSampleView) {
    const float zoom = float(calculateCanvasScale());
    UIView::animateWithDuration(
        0.2,
        [loupe, zoom] {
          // Dividing by the zoom cancels the canvas scale: at zoom 2 the factor is 0.125, which
          // shows as a quarter of full size.
          loupe->setTransform(CGAffineTransformMakeScale(0.25 / zoom, 0.25 / zoom));
          loupe->setAlpha(0);
        },
        [loupe](bool) { loupe->removeFromSuperview(); });
  }
  if (auto delegate = _sketchViewDelegate.lock()) delegate->colorPickEnd();
  // A stroke begun before picking took over is discarded without being applied.
  freeStroke();
}

// Paint on a hidden layer is dropped, and the drawing screen is told once
// the input call has returned.
bool SketchView::endOnHiddenLayer(CGPoint location) {
  const auto layer = getLayer(_activeLayer);
  // False tells the caller to carry on as usual. The select tool passes even on a hidden layer.
  if (!layer || layer->visible() || _tool == kToolSelect) return false;
  // Read before the clear, because the notice depends on whether anything was painted. A touch
  // that ends outside the view and left no paint gives no notice.
  const CGRect staged = _compositor->stage()->bufferRect();
  _compositor->stage()->clear();
  if (CGRectContainsPoint(bounds(), location) || has_area(staged)) {
    std::weak_ptr<UIView> weak = std::static_pointer_cast<UIView>(shared_from_this());
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (auto view = weak.lock())
        NSNotificationCenter::defaultCenter()->postNotificationName(IMSketchHiddenLayerNotification,
                                                                    NSAny::object(view));
    });
  }
  if (_stagedUndoAction) tra_action_destroy(_stagedUndoAction);
  _stagedUndoAction = nullptr;
  freeStroke();
  return true;
}

void SketchView::rememberColorAndTool() {
  // Alpha is masked off, so colours that differ only in opacity count as one; a missing colour
  // counts as black.
  const uint32_t rgb = _brushColor ? argbHex(*_brushColor) & 0xFFFFFF : 0;
  if (rgb != _lastColor) {
    _lastColor = rgb;
    uint32_t* table = getRecent8Colors();
    uint32_t* const end = table + kRecentColorCount;
    // With four entries A B C D, using C gives C A B D, while a new colour E gives E A B C and D
    // drops out. The search stops at `end` because the slot there holds a saved blend, not a
    // colour.
    uint32_t* const found = std::find(table, end, rgb);
    // The entries before it (or all but the last) move down one place.
    std::copy_backward(table, found == end ? end - 1 : found, found == end ? end : found + 1);
    table[0] = rgb;
  }
  std::optional<std::string> preset;
  if (const auto settings = std::dynamic_pointer_cast<BrushPresetSettings>(getBrushSettings()))
    preset = settings->presetPath();
  // The previous tool changes only when the tool, blend or preset differs from the last stroke.
  // After brush, eraser, eraser it is still the brush.
  if (_tool != _lastTool || _toolBlend != _lastToolBlend || preset != _lastToolPreset) {
    _prevTool = _lastTool;
    _prevToolBlend = _lastToolBlend;
    _prevToolPreset = _lastToolPreset;
  }
  _lastTool = _tool;
  _lastToolBlend = _toolBlend;
  _lastToolPreset = preset;
}

void SketchView::endBrushStroke(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
  const std::shared_ptr<Brush> brush = Brush::sharedInstance();
  if (!brush) return;
  const auto self = std::static_pointer_cast<UIView>(shared_from_this());
  if (!brush->useNewStrokeStyle()) {
    if (_stroke) {
      br_cp_s* p = sketch_stylus().strokePointFromTouch(*touch, self);
      const int n = _stroke->point_count;
      if (n >= 1) {
        // Indexes below 0 are held at the first point. With one point stored, the first two
        // distances are 0 and only the stretch to the lift point counts.
        auto at = [&](int i) { return _stroke->points[std::max(i, 0)]; };
        const float d = br_cp_distance(at(n - 3), at(n - 2)) + br_cp_distance(at(n - 2), at(n - 1)) +
                        br_cp_distance(at(n - 1), p);
        // The brush gets the end time and the length of the last stretches before the stroke is
        // closed.
        brush->strokeWillEndAtTime(p->time, d);
      }
      br_stroke_end(_stroke, p);
    }
    brush->strokeEnd();
  } else if (_stroke) {
    // In the newer style the lift goes in as an ordinary move, so the stroke is closed without a
    // separate end point.
    sketch_stylus().strokeMove(_stroke, touch, self, event, brush->useCoalescedInput());
    br_stroke_end(_stroke, nullptr);
    brush->strokeNewEnd(_stroke);
  }
  requestBrushDirtyRect();
}

void SketchView::recordAndApplyStroke() {
  const std::shared_ptr<Brush> brush = Brush::sharedInstance();
  const std::shared_ptr<IMStage>& stage = _compositor->stage();
  // Blur takes its area from the brush, the other tools from the stage. Clipping to the canvas
  // below can leave nothing, in which case no undo step is stored.
  CGRect region = _tool == kToolBlur && brush ? brush->getFinalInvalidateRect() : stage->bufferRect();
  region = CGRectIntegral(CGRectIntersection(region, CGRectMake(0, 0, _canvasSize.width, _canvasSize.height)));
  const std::shared_ptr<IMLayer> layer = getLayer(_activeLayer);
  if (has_area(region) && layer) {
    // Must come before applyBufferToLayer(), since it has to capture the pixels the merge
    // replaces.
    undoStore(region, tool_localized_name(int(_tool)).value_or(""));
    _stats->performAction(brushStat(_tool));
    _stats->performAction(kStatStrokeApplied);
    if (_tool == kToolBrush) {
      if (const auto settings = std::dynamic_pointer_cast<BrushAirbrushSettings>(getBrushSettings()))
        _stats->brushAddAlpha(settings->alphaFilename(), settings->patternFilename(), settings->uuid());
    }
    _compositor->applyBufferToLayer(*layer, _strokeParams->blendMode(), _brushColor, brush ? brush->getOpacity() : 1);
    dirtyLayer(_activeLayer);
  } else if (_stagedUndoAction) {
    // Nothing was painted on the canvas, so the prepared undo step is thrown away.
    tra_action_destroy(_stagedUndoAction);
    _stagedUndoAction = nullptr;
  }
  _strokeStart = _prevPrevTouch = _prevPrevPrevTouch = _prevTouch;
  freeStroke();
  // Uses the stage's bounds, so it has to run before the clear below.
  if (layer) layer->dirtyTilesInRect(stage->bufferRect());
  // Where the stage was painted: a long stroke's bounds hold far more.
  const bool inParts = _tool != kToolBlur && !stage->bufferParts().empty();
  // Copied out because the stage's own list does not outlast the clear, while the redraw request
  // comes after it.
  if (inParts) _strokeParts.assign(stage->bufferParts().begin(), stage->bufferParts().end());
  stage->clear();
  if (_shapeMode != 0) {
    // The margin covers a preview drawn slightly outside the paint: an area of 100 by 50 grows to
    // 116 by 66, then stretches to reach the last touch.
    setNeedsDisplayInRect(CGRectUnion(CGRectInset(region, -8, -8), CGRectMake(_prevTouch.x, _prevTouch.y, 0, 0)));
  } else if (has_area(region)) {
    // The merged pixels replace the stage's preview of them, which frames
    // showed blended on the fly (not always to the same bytes), and a
    // layer clipped to this one changes with them.
    if (inParts) {
      setNeedsDisplayInParts(_strokeParts);
    } else {
      setNeedsDisplayInRect(region);
    }
  }
  // The slot after the last recent colour holds a blend to bring back. It is reset once used, so
  // the blend returns a single time.
  if (getRecent8Colors()[kRecentColorCount] != kNoSavedBlend) {
    setToolBlend(int32_t(getRecent8Colors()[kRecentColorCount]));
    getRecent8Colors()[kRecentColorCount] = kNoSavedBlend;
  }
}
