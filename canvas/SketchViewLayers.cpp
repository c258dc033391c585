// Change marks of the layers: which layers the autosave must write (one
// bit per layer index modulo 32) and which cached thumbnails the layer
// panels must redraw.
#include "canvas/SketchView.h"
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
