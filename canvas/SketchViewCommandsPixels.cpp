// Undo commands that change pixels: colour fills, merges and their
// reversal, rectangles, whole layers, transforms and the selection. Each
// takes a snapshot of what it is about to change into its inverse first.
#include <vector>

#include "brushes/Brush.h"
#include "canvas/SketchTextEditor.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewCommands.h"
#include "canvas/layer_snapshot.h"
#include "platform/base/im_log.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"
#include "util/UIColorAdditions.h"

// `layers` runs from bottom to top, as the merge commands build it. The result takes the size and
// tile size of `shape`, the layer that then receives its tiles through snagTilesFromLayer.
std::unique_ptr<IMLayer> SketchViewCommands::compositeLayers(SketchView& view, IMLayer* const* layers,
                                                             uint32_t count, const IMLayer& shape) {
  auto merged = std::make_unique<IMLayer>(shape.size(), shape.tileSize());
  view._compositor->composite(count, layers, *merged, nullptr);
  return merged;
}

// Runs in both directions: with "color" it fills the layer, without it the action carries a
// snapshot to restore. The inverse never has "color", so undo and redo after the first fill swap
// snapshots.
tra_action* SketchViewCommands::cmd_layer_color_fill(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  uint32_t at = 0;
  if (!layerArgument(view, action, "fill-layer", &at)) return nullptr;
  IMLayer& layer = *view._layers[at];
  tra_action* inverse = tra_action_create("layer-color-fill");
  tra_action_set_int(inverse, "fill-layer", int32_t(at));
  view.storeFullLayer(layer, inverse, 0);
  tra_action_set_desc(inverse, "Layer color fill");
  if (tra_action_has(action, "color")) {
    if (at == view._activeLayer && view._textController) view.closeTextController();
    layer.convertToRaster();
    // The colour is stored as a signed integer, and the cast recovers its bits: opaque red,
    // 0xFFFF0000, is held as -65536.
    layer.fillWithColor(colorWithARGBHex(uint32_t(tra_action_get_int(action, "color"))));
  } else {
    layer.convertToRaster();
    view.restoreFullLayer(layer, action, 0);
  }
  view.setNeedsDisplay();
  view.dirtyLayer(at);
  return inverse;
}

// Merges layer `top` into the one below it. The result lands in the lower layer and the upper one
// is taken out, so the layers above move down by one.
tra_action* SketchViewCommands::cmd_layer_merge(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  uint32_t top = 0;
  if (!layerArgument(view, action, "top", &top)) return nullptr;
  if (top == 0) {
    im_log("Undo \"layer-merge\": layer 0 has no layer below; nothing changed");
    return nullptr;
  }
  const uint32_t bottom = top - 1;
  IMLayer& upper = *view._layers[top];
  IMLayer& lower = *view._layers[bottom];
  tra_action* inverse = tra_action_create("layer-unmerge");
  tra_action_set_int(inverse, "top", int32_t(top));
  tra_action_set_int(inverse, "bottom", int32_t(bottom));
  // Numbers 1 for the upper and 0 for the lower layer must match those cmd_layer_unmerge restores
  // from. Both snapshots precede the raster conversion and the visibility changes, so undo gets
  // the layers as they were.
  view.storeFullLayer(upper, inverse, 1);
  view.storeFullLayer(lower, inverse, 0);
  tra_action_set_desc(inverse, "Merge layers");

  // Only an editor on the lower layer is closed here; removeLayer closes one on the upper layer.
  if (bottom == view._activeLayer && view._textController) view.closeTextController();
  lower.convertToRaster();
  const bool upperVisible = upper.visible();
  // A hidden upper layer is shown for the composite, so that it is merged in too rather than lost
  // when it is removed.
  upper.setVisible(true);
  IMLayer* pair[2] = {&lower, &upper};
  std::unique_ptr<IMLayer> merged = compositeLayers(view, pair, 2, lower);
  upper.setVisible(upperVisible);
  lower.setVisible(true);
  // Opacity is reset only after compositing: a lower layer at 0.5 is composited with that value
  // and then shown at 1, not dimmed a second time.
  lower.setOpacity(1);
  lower.snagTilesFromLayer(*merged);
  removeLayer(view, top);
  // removeLayer marks only the slots from `top` upwards, so the layer that received the pixels is
  // marked separately.
  view.dirtyLayer(bottom);
  view.setNeedsDisplay();
  return inverse;
}

// Merges into layer 0 but keeps the layer count: the other merged layers are emptied in place.
// Their indices therefore still fit the numbered snapshots when cmd_layer_unmerge_a restores them.
tra_action* SketchViewCommands::cmd_layer_merge_all(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  const bool visibleOnly = tra_action_get_bool(action, "visible-only");
  const uint32_t count = view._layerCount;
  std::vector<uint32_t> included;
  for (uint32_t j = 0; j < count; j++) {
    // With "visible-only", layer 0 is kept as the target, and a hidden layer is kept when the one
    // above it has IMLayerBlendOn. If layers 1 and 3 of 4 are hidden and layer 2 has that mode, 0,
    // 1 and 2 are merged and 3 is left alone.
    const bool clipsAbove = j + 1 < count && view._layers[j + 1]->blendMode() == IMLayerBlendOn;
    if (!visibleOnly || j == 0 || view._layers[j]->visible() || clipsAbove) included.push_back(j);
  }
  tra_action* inverse = tra_action_create("layer-unmerge-a");
  tra_action_set_bool(inverse, "visible-only", visibleOnly);
  for (uint32_t j : included) view.storeFullLayer(*view._layers[j], inverse, j);
  tra_action_set_desc(inverse, "Merge all %slayers", visibleOnly ? "visible " : "");

  if (view._textController) view.closeTextController();
  IMLayer& base = *view._layers[0];
  base.convertToRaster();
  std::vector<IMLayer*> layers;
  for (uint32_t j : included) layers.push_back(view._layers[j].get());
  std::unique_ptr<IMLayer> merged = compositeLayers(view, layers.data(), uint32_t(layers.size()), base);
  base.snagTilesFromLayer(*merged);
  for (uint32_t j : included) {
    IMLayer& layer = *view._layers[j];
    // Layer 0 now holds the merged pixels, so it alone is not cleared; its properties are still
    // reset like the others'.
    if (j != 0) layer.clear();
    layer.setOpacity(1);
    layer.setBlendMode(0);
    layer.setVisible(true);
    layer.convertToRaster();
    view.dirtyLayer(j);
  }
  if (auto brush = Brush::sharedInstance()) brush->clearHistory();
  view.setNeedsDisplay();
  return inverse;
}

tra_action* SketchViewCommands::cmd_layer_unmerge(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  const int32_t top = tra_action_get_int(action, "top");
  // `top` may equal the count: merging layer 2 of 3 leaves 2 layers, and undoing it puts the upper
  // layer back at 2. A value below 1 would leave no index for the lower layer.
  if (top < 1 || uint32_t(top) > view._layerCount || view._layerCount >= SketchView::kLayerSlots) {
    im_log("Undo \"layer-unmerge\": no layer can go to %d (%u layers); nothing changed", top, view._layerCount);
    return nullptr;
  }
  const uint32_t upper = uint32_t(top), lower = upper - 1;
  tra_action* inverse = tra_action_create("layer-merge");
  tra_action_set_int(inverse, "top", int32_t(upper));
  tra_action_set_int(inverse, "bottom", int32_t(lower));
  // The slot must be opened before either restore, so that `upper` names the inserted layer and
  // not the one that stood there.
  insertLayer(view, upper);
  view.restoreFullLayer(*view._layers[upper], action, 1);
  view.restoreFullLayer(*view._layers[lower], action, 0);
  view.dirtyLayer(upper);
  view.dirtyLayer(lower);
  view.setNeedsDisplay();
  return inverse;
}

tra_action* SketchViewCommands::cmd_layer_unmerge_a(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  tra_action* inverse = tra_action_create("layer-merge-all");
  // The inverse needs no pixels: cmd_layer_merge_all works out the included layers again from the
  // restored ones and takes its own snapshots.
  tra_action_set_bool(inverse, "visible-only", tra_action_get_bool(action, "visible-only"));
  for (uint32_t i = 0; i < view._layerCount; i++) {
    // The "blend" key of number i shows whether layer i has a snapshot in the action; layers the
    // merge left out have none and stay as they are.
    if (!tra_action_has(action, layer_snapshot_key("blend", i).c_str())) continue;
    view.restoreFullLayer(*view._layers[i], action, i);
    view.dirtyLayer(i);
  }
  view.setNeedsDisplay();
  return inverse;
}

tra_action* SketchViewCommands::cmd_layer_rect(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  uint32_t at = 0;
  if (!layerArgument(view, action, "layer", &at)) return nullptr;
  IMLayer& layer = *view._layers[at];
  const CGRect stored = CGRectMake(tra_action_get_int(action, "x"), tra_action_get_int(action, "y"),
                                   tra_action_get_int(action, "w"), tra_action_get_int(action, "h"));
  tra_action* inverse = tra_action_create("layer-rect");
  tra_action_set_int(inverse, "layer", int32_t(at));
  // The area's present pixels go into the inverse before restoreLayer writes over them. The
  // inverse is again a "layer-rect", so the same command serves undo and redo.
  view.storeLayer(layer, stored, inverse);
  const CGRect written = view.restoreLayer(layer, action);
  view.dirtyLayer(at);
  // Only the area written is redrawn; a null rectangle asks for no redraw.
  if (!CGRectIsNull(written)) view.setNeedsDisplayInRect(written);
  return inverse;
}

// Swaps the layer's present state with the action's snapshot, which makes the command its own
// inverse.
tra_action* SketchViewCommands::cmd_layer_set(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  uint32_t at = 0;
  if (!layerArgument(view, action, "layer", &at)) return nullptr;
  tra_action* inverse = layerSetInverse(view, "layer-set", at);
  view.restoreFullLayer(*view._layers[at], action, 0);
  view.dirtyLayer(at);
  view.setNeedsDisplay();
  return inverse;
}

tra_action* SketchViewCommands::cmd_layer_xform(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  uint32_t at = 0;
  if (!layerArgument(view, action, "layer", &at)) return nullptr;
  const std::shared_ptr<IMSelection> selection = view.selection();
  tra_action* inverse = layerSetInverse(view, "layer-xform", at);
  // The selection travels in the same action as the layer, so one undo step returns both to the
  // same moment. It is stored before restoreFromAction changes it.
  if (selection) selection->storeToAction(inverse);
  view.restoreFullLayer(*view._layers[at], action, 0);
  if (selection) selection->restoreFromAction(action);
  view.updateOverlay();
  view.dirtyLayer(at);
  view.setNeedsDisplay();
  return inverse;
}

tra_action* SketchViewCommands::cmd_selection_set(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  const std::shared_ptr<IMSelection> selection = view.selection();
  // Without a selection object there is nothing to change, and no inverse is returned.
  if (!selection) return nullptr;
  tra_action* inverse = tra_action_create("selection-set");
  selection->storeToAction(inverse);
  selection->restoreFromAction(action);
  view.updateOverlay();
  // The compositor draws the selection mask over the layers.
  view.setNeedsDisplay();
  return inverse;
}
