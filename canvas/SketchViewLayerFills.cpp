// Layer operations recorded before the change: each pushes a copy of the
// layer as "layer-set" (whose run restores it), then changes the layer
// itself: image and template fills, filter results, copying a layer down
// and clearing.
#include "brushes/Brush.h"
#include "canvas/SketchTextEditor.h"
#include "canvas/SketchView.h"
#include "documents/stats/SketchStats.h"
#include "platform/base/im_assert.h"
#include "platform/foundation/ns_format.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"

namespace {

// Whole-layer changes share one pattern: store the undo copy, alter the pixels, then mark the
// layer for autosave and request a redraw. The copy must come first, or undo would bring back the
// changed layer. Filtering, copying down and clearing limit themselves to an active selection,
// while image and template fills do not look at it.
constexpr int kStatClear = 2;
constexpr int kStatCopyDown = 4;
constexpr int kStatFilter = 7;
constexpr int kStatImage = 8;
constexpr int kStatTemplate = 9;
constexpr int kStatTemplateId = 25;

}  // namespace

void SketchView::fillLayer(uint32_t index, const std::shared_ptr<UIImage>& image, bool countStat, bool autoRotate) {
  IM_ASSERT(isLayerInUse(index));
  if (countStat) {
    _stats->performAction(kStatImage);
    _stats->imageAdd(image);
  }
  pushFullLayerUndo(index, "Load image");
  _layers[index]->fillWithScaledImageAlt(image, autoRotate);
  setNeedsDisplay();
  dirtyLayer(index);
}

void SketchView::fillLayer(uint32_t index, const std::shared_ptr<UIImage>& image, uint32_t templateId) {
  IM_ASSERT(isLayerInUse(index));
  _stats->performAction(kStatTemplate);
  // The template's id is stored as a value, next to the plain count made above.
  _stats->setValue(templateId, kStatTemplateId);
  pushFullLayerUndo(index, "Load template");
  _layers[index]->fillWithScaledImageAlt(image, true);
  dirtyLayer(index);
  setNeedsDisplay();
}

void SketchView::filterLayer(uint32_t index, const CGImageRef& result, const std::string& name) {
  IM_ASSERT(isLayerInUse(index));
  pushFullLayerUndo(index, ns_format("%s filter", name));
  IMLayer& layer = *_layers[index];
  // Converted after the undo copy was taken, so undo brings back the layer as it was before the
  // conversion.
  layer.convertToRaster();
  const std::shared_ptr<IMSelection> mask = selection();
  if (mask && mask->active()) {
    layer.fillWithImage(result, *mask);
  } else {
    layer.fillWithImage(result, false);
  }
  setNeedsDisplay();
  dirtyLayer(index);
  _stats->performAction(kStatFilter);
}

void SketchView::copyLayerDown(uint32_t index) {
  if (index == 0) return;
  IM_ASSERT(isLayerInUse(index));
  // The layer below is the one that changes, so its copy is stored. Index 0 has nothing below it
  // and returned earlier.
  pushFullLayerUndo(index - 1, "Copy layer down");
  IMLayer* source = _layers[index].get();
  std::unique_ptr<IMLayer> selected;
  const std::shared_ptr<IMSelection> mask = selection();
  if (mask && mask->active()) {
    // The selected part goes to a temporary layer with the same blend and opacity, so it mixes as
    // the whole layer would. `selected` must live until the composite is done, since `source`
    // points into it.
    selected = std::make_unique<IMLayer>(_canvasSize, kTileSize);
    selected->setBlendMode(source->blendMode());
    selected->setOpacity(source->opacity());
    source->copySelection(*mask, *selected);
    source = selected.get();
  }
  const bool wasVisible = source->visible();
  // Shown just for the composite, so that a hidden layer can be copied down too.
  source->setVisible(true);
  _compositor->composite(1, &source, *_layers[index - 1], nullptr);
  source->setVisible(wasVisible);
  setNeedsDisplay();
  dirtyLayer(index - 1);
  _stats->performAction(kStatCopyDown);
}

void SketchView::clearLayer(uint32_t index) {
  IM_ASSERT(isLayerInUse(index));
  // Editing ends before the undo copy is taken, so the copy holds the finished text.
  if (_textController && index == _activeLayer) closeTextController();
  pushFullLayerUndo(index, ns_format("Clear layer %u", index + 1));
  IMLayer& layer = *_layers[index];
  // The layer stops being a text layer even when only the selected part is cleared.
  layer.setType(0);
  layer.setTextData(nullptr);
  const std::shared_ptr<IMSelection> mask = selection();
  if (mask && mask->active()) {
    layer.clearWithMask(*mask);
  } else {
    layer.clear();
  }
  if (auto brush = Brush::sharedInstance()) brush->clearHistory();
  dirtyLayer(index);
  setNeedsDisplay();
  _stats->performAction(kStatClear);
}
