// Layer operations recorded by running their command through the history
// (the command makes the change and hands back its inverse), the
// visibility switch (not recorded), the layer limit check after a load,
// and the text editor's closing.
#include <algorithm>

#include "canvas/SketchTextEditor.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "canvas/tra_manager.h"
#include "documents/stats/SketchStats.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_format.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "util/UIColorAdditions.h"
#include "util/device.h"

namespace {

// Edits to the layer stack are described as named actions with typed values and handed to
// runUndoAction(), so most methods here only build an action and do not touch the layer
// themselves. Visibility is set directly on the layer instead. The limit check adjusts the layer
// counts and the active layer to fit the slots that hold data. Closing the text editor comes
// before deleting the layer it is working on, because its last edit still needs that layer.
constexpr int kStatColorFill = 3;
constexpr int kStatMergeDown = 10;
constexpr int kStatMoveLayer = 11;

// The caller passes the result on to runUndoAction() and does not destroy it afterwards.
tra_action* layer_op_action(const char* name, uint32_t index) {
  tra_action* action = tra_action_create(name);
  tra_action_set_int(action, "layer", int32_t(index));
  return action;
}

}  // namespace

void SketchView::addLayer() { runUndoAction(layer_op_action("layer-add", _activeLayer)); }

void SketchView::deleteLayer(uint32_t index) {
  // The last remaining layer cannot be deleted, so a sketch keeps at least one.
  if (_layerCount == 1) return;
  if (_textController && index == _activeLayer) closeTextController();
  runUndoAction(layer_op_action("layer-delete", index));
}

void SketchView::duplicateLayer(uint32_t index) { runUndoAction(layer_op_action("layer-duplicate", index)); }

void SketchView::mergeLayerDown(uint32_t index) {
  // The bottom layer has nothing to merge into. For index 3 the action names 3 as top and 2 as
  // bottom.
  if (index == 0) return;
  tra_action* action = tra_action_create("layer-merge");
  tra_action_set_int(action, "top", int32_t(index));
  tra_action_set_int(action, "bottom", int32_t(index - 1));
  runUndoAction(action);
  _stats->performAction(kStatMergeDown);
}

void SketchView::mergeLayersVisibleOnly(bool visibleOnly) {
  tra_action* action = tra_action_create("layer-merge-all");
  tra_action_set_desc(action, "%s", visibleOnly ? "Merge visible layers" : "Merge all layers");
  tra_action_set_bool(action, "visible-only", visibleOnly);
  runUndoAction(action);
}

void SketchView::moveLayerFrom(uint32_t from, uint32_t to, bool /*pushUndo: every move is recorded*/) {
  // Flushed before the move, while layer indexes still mean what they did when the work was
  // queued.
  flushQueue();
  tra_action* action = tra_action_create("layer-move");
  tra_action_set_int(action, "from", int32_t(from));
  tra_action_set_int(action, "to", int32_t(to));
  runUndoAction(action);
  _stats->performAction(kStatMoveLayer);
}

void SketchView::setOpacity(float opacity, uint32_t index) {
  tra_action* action = tra_action_create("layer-opacity");
  tra_action_set_float(action, "opacity", opacity);
  tra_action_set_int(action, "layer", int32_t(index));
  runUndoAction(action);
}

void SketchView::setBlendMode(int32_t blend, uint32_t index) {
  tra_action* action = tra_action_create("layer-blend");
  tra_action_set_int(action, "blend", blend);
  tra_action_set_int(action, "layer", int32_t(index));
  runUndoAction(action);
}

void SketchView::setColor(const std::string& color, uint32_t index) {
  tra_action* action = tra_action_create("layer-color");
  tra_action_set_string(action, "color", color.c_str());
  tra_action_set_int(action, "layer", int32_t(index));
  runUndoAction(action);
}

void SketchView::setName(const std::string& name, uint32_t index) {
  tra_action* action = tra_action_create("layer-name");
  tra_action_set_string(action, "name", name.c_str());
  tra_action_set_int(action, "layer", int32_t(index));
  runUndoAction(action);
}

void SketchView::fillLayer(uint32_t index, const std::shared_ptr<UIColor>& color) {
  tra_action* action = tra_action_create("layer-color-fill");
  tra_action_set_desc(action, "Layer color fill");
  tra_action_set_int(action, "fill-layer", int32_t(index));
  // The ARGB value is stored as a signed number with the same bits, so opaque white, 0xFFFFFFFF,
  // becomes -1. A missing colour is stored as 0, which is fully transparent.
  tra_action_set_int(action, "color", int32_t(color ? argbHex(*color) : 0));
  runUndoAction(action);
  _stats->performAction(kStatColorFill);
}

// An index without a layer is ignored. With `redraw` false, the caller has to request the frame.
void SketchView::setVisible(bool visible, uint32_t index, bool redraw) {
  if (const auto layer = getLayer(index)) layer->setVisible(visible);
  if (redraw) setNeedsDisplay();
}

void SketchView::checkMaxLayerUsage() {
  // The device's limit is raised to at least 1, so the comparison below works with a usable count.
  const uint32_t limit =
      uint32_t(std::max(max_layer_count(int32_t(_canvasSize.width), int32_t(_canvasSize.height)), 1));
  // `used` counts the layers with data, while `highest` is the last such slot, so gaps matter:
  // data in slots 0 and 5 gives 2 used but 6 needed. An empty sketch still needs 1.
  uint32_t used = 0, highest = 0;
  for (uint32_t i = 0; i < kLayerSlots; i++) {
    if (!getLayerHasData(i)) continue;
    used++;
    highest = i;
  }
  const uint32_t needed = highest + 1;
  if (limit < needed) {
    SketchViewHost::showAlert(
        NSLocalizedString("Warning", ""),
        ns_format(NSLocalizedString("This sketch has data for %d layers but this device can properly manage only "
                                    "around %d. You may encounter frequent crashes editing this sketch on your "
                                    "device.",
                                    "")
                      .c_str(),
                  int(needed), int(limit)));
    SketchViewHost::logEvent("errorTooManyLayers", NSAny::dictionary({{"used", NSAny::unsignedInteger(used)},
                                                                      {"max", NSAny::unsignedInteger(limit)}}));
    // Both counts are raised past the device's limit so that the upper layers stay reachable: with
    // a limit of 4 and 6 needed, both become 6.
    _maxLayerCount = _layerCount = needed;
  }
  // Trims unused slots at the top, only when the count stands at its maximum. With a maximum of 8,
  // needing 3 leaves 5 layers and needing 6 leaves 6; with a maximum of 5, needing 3 leaves 3.
  // After the raise above the counts are equal, so nothing is trimmed.
  if (highest > 0 && _layerCount == _maxLayerCount && needed < _layerCount) {
    _layerCount = needed <= 4 && _maxLayerCount >= 6 ? 5 : needed;
    // The active layer may have been among the trimmed slots, so it is held to the last one left.
    setActiveLayer(std::min(_activeLayer, _layerCount - 1));
  }
}

// Null when there is no compositor or stage, so callers test the pointer before asking whether the
// selection is active.
std::shared_ptr<IMSelection> SketchView::selection() const {
  return _compositor && _compositor->stage() ? _compositor->stage()->selection() : nullptr;
}

void SketchView::closeTextController() {
  if (!_textController) return;
  // Moving the editor out empties the member first, so a nested call during endEditing() returns
  // at once. The local pointer keeps the editor alive until the last line.
  const std::shared_ptr<SketchTextEditor> controller = std::move(_textController);
  controller->endEditing();
  dirtyLayerThumbnail(_activeLayer);
  controller->setUpdateBlock(nullptr);
}
