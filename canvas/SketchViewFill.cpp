// The Fill tool's fill: CPU copies of the active layer (and, when the tool
// tests against all layers, of the whole composite) are filled from the
// point on the save queue, behind the "Filling..." display with the screen
// not taking touches; back on the main queue the region is recorded as one
// step and the stage's coverage is merged into the layer. The fill waits
// for the save queue first, so no save reads a layer while it changes.
#include <memory>

#include "brushes/Brush.h"
#include "brushes/BrushStrokeParams.h"
#include "brushes/tools/BrushFill.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "gpu/im.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIWindow.h"
#include "raster/IMCompositor.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "raster/IMStageVector.h"

namespace {

// The fill goes under the paint when it started on an empty pixel.
constexpr int32_t kBlendBehind = 18;

// What a fill holds from its start on the main thread to its end there.
// The views and buffers are the main thread's to let go (a view's last
// reference frees GPU textures): the filling thread hands the whole of it
// back instead of keeping a copy that could be the last.
struct FillJob {
  std::shared_ptr<BrushFill> fill;
  std::shared_ptr<UIView> screen;
  std::shared_ptr<IMGraphicsBuffer> pixels, test;
  std::weak_ptr<SketchView> view;
  IMStageVector* coverage = nullptr;
  uint8_t* mask = nullptr;
  CGContextRef layerContext, testContext;
  CGPoint point;
};

}  // namespace

void SketchView::floodFillFromPoint(CGPoint point) {
  const std::shared_ptr<BrushFill> fill = std::dynamic_pointer_cast<BrushFill>(Brush::sharedInstance());
  const std::shared_ptr<IMLayer> layer = getLayer(_activeLayer);
  if (!fill || !layer) return;
  flushQueue();
  const std::shared_ptr<UIView> screen = superview();
  if (screen) screen->setUserInteractionEnabled(false);
  SketchViewHost::showActivity(std::static_pointer_cast<UIView>(window()), "Filling...", false);
  const CGRect canvas = CGRectMake(0, 0, _canvasSize.width, _canvasSize.height);
  std::shared_ptr<IMGraphicsBuffer> test;
  if (fill->testsAgainstAllLayers()) {
    test = std::make_shared<IMGraphicsBuffer>(_canvasSize, im_color_space_is_srgb() ? IMGraphicsBufferOptionSRGB : 0);
    _compositor->composite(std::min(_layerCount, kLayerSlots), _layerList.data(), canvas, 0, nullptr, 0, 0, test,
                           nullptr, true);
  }
  layer->syncCpuIfDirty();
  std::shared_ptr<IMGraphicsBuffer> pixels = layer->deTileToBufferWithBounds(canvas, false, 0, gpu_cmdbuf{0});
  CGContextRef layerContext = pixels ? pixels->lock() : CGContextRef();
  CGContextRef testContext = test ? test->lock() : CGContextRef();
  IMStageVector* coverage = _compositor->stageVector();
  uint8_t* mask = coverage->lock();
  auto job = std::make_shared<FillJob>(FillJob{fill, screen, pixels, test,
                                               std::static_pointer_cast<SketchView>(shared_from_this()), coverage,
                                               mask, layerContext, testContext, point});
  operationQueue()->addOperationWithBlock([job]() mutable {
    const bool underPaint = job->fill->floodFill(job->mask, job->layerContext, job->testContext, job->point, false);
    dispatch_async(dispatch_get_main_queue(), [job = std::move(job), underPaint] {
      if (job->pixels) job->pixels->unlockModified(false);
      if (job->test) job->test->unlockModified(false);
      const CGRect region = job->fill->getFinalInvalidateRect();
      // A canvas gone (or resized) meanwhile keeps no coverage to apply.
      const auto view = job->view.lock();
      if (view && view->_compositor->stageVector() == job->coverage) {
        job->coverage->unlock(region);
        view->applyFill(*job->fill, region, underPaint);
      }
      SketchViewHost::removeActivity();
      if (job->screen) job->screen->setUserInteractionEnabled(true);
    });
  });
}

void SketchView::applyFill(BrushFill& fill, CGRect region, bool underPaint) {
  const std::shared_ptr<IMLayer> layer = getLayer(_activeLayer);
  _undoRect = region;
  undoStore(region, "Fill");
  int32_t blend = _strokeParams->blendMode();
  if (blend == 0) blend = underPaint ? kBlendBehind : 0;
  if (layer) _compositor->applyBufferToLayer(*layer, blend, _brushColor, fill.getOpacity());
  _compositor->stage()->clear();
  setNeedsDisplayInRect(region);
  dirtyLayer(_activeLayer);
}
