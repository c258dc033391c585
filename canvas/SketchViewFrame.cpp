// The canvas's frames. The view is paused: a frame runs only after the
// canvas was marked dirty, and composites only the dirty region, clipped
// to the canvas and rounded out to whole pixels. During a stroke of a
// newer-style brush the brush itself says what changed, so frames follow
// the input rather than everything marked since the last one, and the
// brush's update and the frame's composite go in one command buffer. A
// frame that draws nothing keeps the dirty region for the next one.
#include <algorithm>

#include "brushes/Brush.h"
#include "brushes/BrushStrokeParams.h"
#include "brushes/IMMath.h"
#include "brushes/tools/BrushVector.h"
#include "canvas/IMExternalScreen.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "gpu/gpu_metal.h"
#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/MTLCommandBuffer.h"
#include "raster/IMCompositor.h"
#include "raster/IMStage.h"

namespace {

bool is_empty(CGRect r) { return CGRectIsNull(r) || CGRectIsEmpty(r); }

size_t area_of(CGRect r) { return size_t(r.size.width) * size_t(r.size.height); }

void commit_cmds(gpu_cmdbuf cmds) {
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
}

}  // namespace

void SketchView::setNeedsDisplay() {
  MTKView::setNeedsDisplay();
  _dirtyRect = CGRectMake(0, 0, _canvasSize.width, _canvasSize.height);
  _dirtyParts.clear();
  _dirtyPartsKnown = false;
}

void SketchView::setNeedsDisplayInRect(CGRect rect) {
  MTKView::setNeedsDisplayInRect(rect);
  markDirty(rect);
}

void SketchView::markDirty(CGRect rect) {
  const CGRect before = _dirtyRect;
  _dirtyRect = CGRectUnion(before, rect);
  // A lone mark is the dirty region itself: the list starts at the second.
  if (!_dirtyPartsKnown || is_empty(rect) || is_empty(before)) return;
  if (_dirtyParts.empty()) _dirtyParts.push_back(before);
  if (_dirtyParts.size() == kMaxDirtyParts) {
    _dirtyParts.clear();
    _dirtyPartsKnown = false;
    return;
  }
  _dirtyParts.push_back(rect);
}

void SketchView::setNeedsDisplayInParts(std::span<const CGRect> parts) {
  for (const CGRect& p : parts) setNeedsDisplayInRect(p);
}

void SketchView::setBounds(CGRect bounds) {
  MTKView::setBounds(bounds);
  setNeedsDisplay();
}

void SketchView::didRotate() { setNeedsDisplay(); }

void SketchView::drawRect(CGRect) {
  if (_canvasSize.width == 0 || _canvasSize.height == 0) return;
  // A layer of no size hands out no drawable: nothing is drawn, and what
  // is dirty stays so.
  if (metalLayer()->drawableWidth() == 0 || metalLayer()->drawableHeight() == 0) return;
  const CGRect canvas = CGRectMake(0, 0, _canvasSize.width, _canvasSize.height);
  gpu_cmdbuf open = {0};
  size_t work = 0;
  bool marked = false;
  CGRect region = CGRectIntersection(frameRegion(open, work, marked), canvas);
  if (is_empty(region)) {
    if (open.id) commit_cmds(open);  // stamps outside the canvas still run
    return;
  }
  region = CGRectIntegral(region);
  if (_tool == kToolVector) region = addVectorPreview(region);
  composite(region, open, work, frameParts(region, marked));
  dirtyWatches(region);
  checkWatchTimers();
  SketchViewHost::markRecorderDirty(region);
  if (_externalView) _externalView->updateRect(region, _compositor->texture());
  _dirtyRect = CGRectNull;
  _dirtyParts.clear();
  _dirtyPartsKnown = true;
}

// A frame runs on the GPU while the next event's input and stamps are
// worked out. Its layer keeps three drawables: the one on screen, the one
// the frame in flight draws into, and this frame's. The frame before last
// must have completed (and so let go of its drawable) first, or the layer
// hands out a new drawable, which this canvas's copies do not know: the
// whole canvas presented anew. A frame waits for it last, once its stamps
// and composite are recorded: only the present needs the drawable.
void SketchView::awaitDrawable() {
  if (_framesInFlight[0]) _framesInFlight[0]->waitUntilCompleted();
  _framesInFlight[0].reset();
}

CGRect SketchView::frameRegion(gpu_cmdbuf& open, size_t& work, bool& marked) {
  const std::shared_ptr<Brush> brush = Brush::sharedInstance();
  marked = !brush || !_stroke || !brush->useNewStrokeStyle();
  if (marked) {
    // Marks a stroke's frames drew are drawn again once the stroke is off
    // the stage: its frames blend the stage in on the fly, not always to
    // the bytes of a frame without it.
    if (!is_empty(_strokeMarks)) markDirty(_strokeMarks);
    _strokeMarks = CGRectNull;
    return _dirtyRect;
  }
  const CGRect changed = brush->strokeNewFrameUpdate(_stroke, open, work);
  const CGRect stroke = is_empty(changed) ? CGRectNull : _compositor->stage()->expandRectForMirroring(changed);
  if (is_empty(_dirtyRect)) return stroke;
  // What was marked while the stroke runs (a layer hidden, a clear) is
  // drawn with it.
  _strokeMarks = CGRectUnion(_strokeMarks, _dirtyRect);
  return CGRectUnion(stroke, _dirtyRect);
}

// While a vector shape is being drawn its fill preview is redrawn too.
CGRect SketchView::addVectorPreview(CGRect region) {
  const auto vector = std::dynamic_pointer_cast<BrushVector>(Brush::sharedInstance());
  if (!vector || CGRectIsNull(_compositor->stage()->bufferRect())) return region;
  const CGRect preview = vector->renderToAccum();
  if (!CGRectIsNull(preview)) region = CGRectUnion(region, preview);
  if (_mirrorMode != 0) {
    region = IMMath::expandRect(region, _mirrorMode == 1 || _mirrorMode == 3, _mirrorMode == 2 || _mirrorMode == 3,
                                _canvasSize);
  }
  return CGRectIntersection(region, CGRectMake(0, 0, _canvasSize.width, _canvasSize.height));
}

// The rectangles marked, where they leave out most of their bounds: each costs a pass and
// its tiles' set-up, about as much as this many pixels.
std::span<const CGRect> SketchView::frameParts(CGRect region, bool marked) {
  constexpr double kPartPixels = 64.0 * 64.0;
  if (!marked || !_dirtyPartsKnown || _dirtyParts.size() < 2) return {};
  const CGRect canvas = CGRectMake(0, 0, _canvasSize.width, _canvasSize.height);
  // A region grown past the marks (the Vector tool's preview) is drawn whole.
  if (!CGRectEqualToRect(region, CGRectIntegral(CGRectIntersection(_dirtyRect, canvas)))) return {};
  size_t kept = 0;
  double pixels = 0;
  for (const CGRect& p : _dirtyParts) {
    const CGRect in = CGRectIntersection(p, canvas);
    if (is_empty(in)) continue;
    _dirtyParts[kept] = CGRectIntegral(in);
    pixels += double(area_of(_dirtyParts[kept++])) + kPartPixels;
  }
  _dirtyParts.resize(kept);
  if (2 * pixels > double(area_of(region))) return {};
  return _dirtyParts;
}

void SketchView::composite(CGRect region, gpu_cmdbuf open, size_t work, std::span<const CGRect> parts) {
  const std::shared_ptr<Brush> brush = Brush::sharedInstance();
  gpu_cmdbuf cmds = open.id ? open : gpu_cmdbuf_begin("drawRect");
  const uint32_t count = std::min(_layerCount, kLayerSlots);
  const float opacity = brush ? brush->getOpacity() : 0;
  if (parts.empty()) {
    _compositor->update(count, _layerList.data(), region, _strokeParams->blendMode(), _brushColor, _activeLayer,
                        opacity, cmds);
  } else {
    _compositor->update(count, _layerList.data(), parts, _strokeParams->blendMode(), _brushColor, _activeLayer,
                        opacity, cmds);
  }
  awaitDrawable();
  // The canvas texture holds the frame either way: a drawable that does
  // not get it now gets it with a later frame.
  const std::shared_ptr<CAMetalDrawable> drawable = currentDrawable();
  if (drawable && drawable->texture()) _compositor->presentToDrawable(drawable, cmds);
  // The stamps' reach and the region, composited and presented: a small
  // frame then runs on one thread, as the brush's update alone did.
  if (open.id && work) gpu_cmdbuf_get_native(cmds)->setExpectedWork(work + 2 * area_of(region));
  std::shared_ptr<MTLCommandBuffer> frame = gpu_cmdbuf_get_native(cmds);
  commit_cmds(cmds);
  // One that ran at its commit (synchronous execution) holds nothing.
  _framesInFlight[0] = std::move(_framesInFlight[1]);
  if (frame->status() != MTLCommandBufferStatusCompleted) _framesInFlight[1] = std::move(frame);
}
