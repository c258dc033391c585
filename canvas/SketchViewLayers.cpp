// Change marks of the layers: which layers the autosave must write (one
// bit per layer index modulo 32) and which cached thumbnails the layer
// panels must redraw; and moving a layer object between slots.
#include "canvas/SketchView.h"
#include "platform/base/im_assert.h"
#include "platform/foundation/ns_notification_center.h"
#include "raster/IMLayer.h"

void SketchView::dirtyLayer(uint32_t index) {
  _changedSinceAutoSave |= 1u << (index % 32);
  dirtyLayerThumbnail(index);
}

void SketchView::dirtyLayerThumbnail(uint32_t index) {
  const std::shared_ptr<IMLayer> layer = getLayer(index);
  if (!layer || !layer->thumbnail()) return;
  layer->setThumbnail(nullptr);
  NSNotificationCenter::defaultCenter()->postNotificationName(
      IMLayerLayerThumbChangeNotification, NSAny(), NSAny::dictionary({{"layer", NSAny::unsignedInteger(index)}}));
}

void SketchView::moveLayerObject(uint32_t from, uint32_t to) {
  IM_ASSERT(from < kLayerSlots && to < kLayerSlots);
  if (from == to) return;
  std::shared_ptr<IMLayer> moving = std::move(_layers[from]);
  const int step = from < to ? 1 : -1;
  for (uint32_t i = from; i != to; i = uint32_t(int64_t(i) + step)) {
    _layers[i] = std::move(_layers[uint32_t(int64_t(i) + step)]);
    _layerList[i] = _layers[i].get();
    dirtyLayer(i);
  }
  _layers[to] = std::move(moving);
  _layerList[to] = _layers[to].get();
  dirtyLayer(to);
}
