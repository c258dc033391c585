// Layers in undo actions, as the canvas takes and restores them: the
// format lives in canvas/layer_snapshot.h; the canvas adds that a layer
// restored as raster takes the text editor off it first.
#include "canvas/SketchTextEditor.h"
#include "canvas/SketchView.h"
#include "canvas/layer_snapshot.h"
#include "raster/IMLayer.h"

void SketchView::storeFullLayer(IMLayer& layer, tra_action* action, uint32_t index) {
  layer_snapshot_store_full(layer, action, index);
}

void SketchView::restoreFullLayer(IMLayer& layer, const tra_action* action, uint32_t index) {
  size_t length = 0;
  const char* type = tra_action_get_string_bytes(action, layer_snapshot_key("type", index).c_str(), &length);
  const bool text = type && std::string(type, length) == "text";
  const std::shared_ptr<IMLayer> active = getLayer(_activeLayer);
  if (!text && _textController && active.get() == &layer) closeTextController();
  layer_snapshot_restore_full(layer, action, index);
}

void SketchView::storeLayer(IMLayer& layer, CGRect subrect, tra_action* action) {
  layer_snapshot_store_rect(layer, action, subrect);
}

CGRect SketchView::restoreLayer(IMLayer& layer, const tra_action* action) {
  return layer_snapshot_restore_rect(layer, action);
}
