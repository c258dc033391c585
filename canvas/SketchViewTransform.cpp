// A confirmed layer transform (the transform tool's result drawn into a
// layer as one undoable step) and the view transform (zoom, rotation,
// panning), which everything drawn over the canvas follows: overlay,
// guides, the text editor and the magnification filter (sharp pixels when
// zoomed far in).
#include <cmath>

#include "canvas/SketchTextEditor.h"
#include "canvas/SketchView.h"
#include "canvas/tra_manager.h"
#include "documents/stats/SketchStats.h"
#include "platform/base/im_log.h"
#include "platform/uikit/CALayer.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"
#include "util/transform.h"

namespace {

constexpr int kStatLayerTransform = 12;
constexpr int64_t kLayerTypeText = 1;

bool isZero(CGAffineTransform t) { return !t.a && !t.b && !t.c && !t.d && !t.tx && !t.ty; }

}  // namespace

void SketchView::applyLayerTransform(const CATransform3D& transform, const std::shared_ptr<IMGraphicsBuffer>& bits,
                                     IMLayer* background, uint32_t toLayer, bool tiled, int32_t filter) {
  if (!isLayerInUse(toLayer) || !bits) {
    im_log("Layer transform into layer %u refused: no such layer or no pixels", toLayer);
    return;
  }
  IMLayer& layer = *_layers[toLayer];
  const std::shared_ptr<IMSelection> selection = this->selection();
  tra_action* action = tra_action_create("layer-xform");
  tra_action_set_desc(action, "Transform layer %u", toLayer + 1);
  tra_action_set_int(action, "layer", int32_t(toLayer));
  storeFullLayer(layer, action, 0);
  if (selection) selection->storeToAction(action);
  tra_manager_push_undo(_undoManager, action);
  updateUndos();
  layer.convertToRaster();
  _compositor->applyLayerTransform(transform, bits, background, layer, tiled, filter);
  if (selection) selection->clear();
  updateOverlay();
  dirtyLayer(toLayer);
  _stats->performAction(kStatLayerTransform);
  setNeedsDisplay();
}

void SketchView::setTransform(CGAffineTransform transform) {
  if (isZero(transform) || isZero(this->transform())) {
    MTKView::setTransform(transform);
    return;
  }
  const int orientation = currentOrientation();
  MTKView::setTransform(transform);
  if (currentOrientation() != orientation) {
    // Text layer thumbnails show the text turned with the canvas.
    for (uint32_t i = 0; i < _layerCount; i++)
      if (_layers[i] && _layers[i]->type() == kLayerTypeText) dirtyLayerThumbnail(i);
  }
  updateOverlay();
  updateMirrorLines();
  if (_externalView) externalScreenRotate(false);
  if (_textController) _textController->updateSketchTransform();
  const float limit = _canvasInterpolateLinear ? 8 : 2;
  layer()->setMagnificationFilter(std::fabs(transform_get_scale(transform)) < limit ? "linear" : "nearest");
}

void SketchView::setCanvasInterpolateLinear(bool linear) {
  _canvasInterpolateLinear = linear;
  setTransform(transform());
}
