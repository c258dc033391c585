// Undo commands that add, remove and reorder layers. The canvas never
// creates or frees layer objects here: it rearranges the 256 it owns, and
// the slots from the layer count on hold cleared layers.
#include <algorithm>

#include "canvas/SketchTextEditor.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewCommands.h"
#include "canvas/tra_manager.h"
#include "documents/stats/SketchStats.h"
#include "platform/base/im_assert.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_json.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"

namespace {

constexpr int kStatLayerDelete = 5;
constexpr int kStatLayerDuplicate = 6;

// Starts an action that names one layer. With a null description none is set, and the caller may
// add its own, as cmd_layer_delete does after layerSetInverse.
tra_action* layer_action(const char* name, uint32_t layer, const char* description) {
  tra_action* action = tra_action_create(name);
  tra_action_set_int(action, "layer", int32_t(layer));
  if (description) tra_action_set_desc(action, "%s", description);
  return action;
}

}  // namespace

std::shared_ptr<IMLayerTextData> SketchViewCommands::textArgument(const tra_action* action) {
  size_t length = 0;
  const char* json = tra_action_get_string_bytes(action, "data", &length);
  NSAny dictionary = json ? NSJSONSerialization::JSONObjectWithString(std::string_view(json, length)) : NSAny();
  // Valid JSON that is not a dictionary, such as an array, is treated like missing data, so the
  // constructor sees either a dictionary or nil.
  if (!dictionary.isDictionary()) dictionary = NSAny();
  return std::make_shared<IMLayerTextData>(dictionary);
}

SketchView& SketchViewCommands::canvas(tra_manager* manager) {
  auto* view = static_cast<SketchView*>(tra_manager_cookie_get(manager));
  IM_ASSERT(view != nullptr);
  return *view;
}

// Writes `*index` only when it returns true; callers must give up on false, before they have
// changed anything or created an inverse.
bool SketchViewCommands::layerArgument(SketchView& view, const tra_action* action, const char* key,
                                       uint32_t* index) {
  const int32_t value = tra_action_get_int(action, key);
  // The sign is tested before the cast, because -1 as uint32_t would become 4294967295.
  if (value < 0 || !view.isLayerInUse(uint32_t(value))) {
    im_log("Undo \"%s\": \"%s\" = %d names no layer in use (%u layers); nothing changed", action->name, key, value,
           view._layerCount);
    return false;
  }
  *index = uint32_t(value);
  return true;
}

// Layer objects are reused, never replaced, so each property set here would otherwise carry over
// from a deleted layer to the next one brought in from that slot.
void SketchViewCommands::clearForUnusedSlot(IMLayer& layer) {
  layer.clear();
  layer.setBlendMode(0);
  layer.setOpacity(1);
  layer.setVisible(true);
  layer.setName(std::nullopt);
  layer.setColor(std::nullopt);
  layer.setThumbnail(nullptr);
  layer.setType(0);
  layer.setTextData(nullptr);
}

// Does not raise the layer count: the caller does that and then moves the layer into place. The
// slot at index _layerCount is the first unused one, so the count must be below both limits.
IMLayer& SketchViewCommands::freshUnusedLayer(SketchView& view) {
  IM_ASSERT(view._layerCount < view._maxLayerCount && view._layerCount < SketchView::kLayerSlots);
  IMLayer& layer = *view._layers[view._layerCount];
  clearForUnusedSlot(layer);
  return layer;
}

// Needs at least two layers in use, or the count would reach 0 and `_layerCount - 1` would wrap.
// With 5 layers, index 1 and layer 4 active, the cleared layer goes to slot 4, the count becomes
// 4, the active index drops to 3 and slots 1 to 4 are marked dirty.
void SketchViewCommands::removeLayer(SketchView& view, uint32_t index) {
  // The text editor is closed while the layer still has its text and its place; after the move the
  // index would name another layer.
  if (index == view._activeLayer && view._textController) view.closeTextController();
  clearForUnusedSlot(*view._layers[index]);
  view.dirtyLayer(index);
  const uint32_t last = view._layerCount - 1;
  view.moveLayerObject(index, last);
  view._layerCount--;
  view.setActiveLayer(std::min(view._activeLayer, view._layerCount - 1));
  for (uint32_t i = index; i <= last; i++) view.dirtyLayer(i);
}

// The count must be below kLayerSlots, which callers check, since slot _layerCount is used here.
// The layer arrives empty, and the caller fills it from a snapshot afterwards.
void SketchViewCommands::insertLayer(SketchView& view, uint32_t index) {
  clearForUnusedSlot(*view._layers[view._layerCount]);
  view.moveLayerObject(view._layerCount, index);
  view._layerCount++;
  view.setActiveLayer(std::min(view._activeLayer, view._layerCount - 1));
}

// Must run before the layer is changed. The snapshot is stored under number 0, the number that
// cmd_layer_insert, cmd_layer_set and cmd_layer_xform read back.
tra_action* SketchViewCommands::layerSetInverse(SketchView& view, const char* name, uint32_t index) {
  tra_action* inverse = layer_action(name, index, nullptr);
  view.storeFullLayer(*view._layers[index], inverse, 0);
  return inverse;
}

// The new layer goes directly above the named one: with 3 layers and "layer" 1, slot 3 is cleared,
// the count becomes 4, the layer moves from 3 to 2 and becomes active, and the inverse deletes
// layer 2.
tra_action* SketchViewCommands::cmd_layer_add(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  uint32_t at = 0;
  if (!layerArgument(view, action, "layer", &at)) return nullptr;
  freshUnusedLayer(view);
  view._layerCount++;
  view.moveLayerObject(view._layerCount - 1, at + 1);
  view.setActiveLayer(at + 1);
  return layer_action("layer-delete", at + 1, "New layer");
}

tra_action* SketchViewCommands::cmd_layer_add_text(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  uint32_t at = 0;
  if (!layerArgument(view, action, "layer", &at)) return nullptr;
  const bool overwrite = tra_action_get_bool(action, "overwrite");
  tra_action* inverse = nullptr;
  IMLayer* target = nullptr;
  if (overwrite) {
    // The snapshot is taken before the layer is cleared, so undoing brings back the pixels and
    // properties that the text replaces.
    inverse = layerSetInverse(view, "layer-set", at);
    tra_action_set_desc(inverse, "Convert to text layer");
    target = view._layers[at].get();
    clearForUnusedSlot(*target);
  } else {
    target = &freshUnusedLayer(view);
    inverse = layer_action("layer-delete", at + 1, "New text layer");
  }
  target->setType(1);
  target->setTextData(textArgument(action));
  // Without "overwrite" the text is drawn while the layer still sits in the unused slot; only then
  // is it counted and moved to its place.
  target->rasterizeText();
  const uint32_t index = overwrite ? at : at + 1;
  if (!overwrite) {
    view._layerCount++;
    view.moveLayerObject(view._layerCount - 1, index);
  }
  view.setActiveLayer(index);
  view.dirtyLayer(index);
  view.setNeedsDisplay();
  return inverse;
}

tra_action* SketchViewCommands::cmd_layer_delete(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  uint32_t at = 0;
  if (!layerArgument(view, action, "layer", &at)) return nullptr;
  // A canvas keeps at least one layer, which removeLayer also relies on for its index arithmetic.
  if (view._layerCount <= 1) {
    im_log("Undo \"layer-delete\": the only layer stays");
    return nullptr;
  }
  // Snapshot first: removeLayer clears the pixels, and this inverse is then the only thing here
  // that can bring them back through cmd_layer_insert.
  tra_action* inverse = layerSetInverse(view, "layer-insert", at);
  tra_action_set_desc(inverse, "Delete layer");
  removeLayer(view, at);
  view._stats->performAction(kStatLayerDelete);
  view.setNeedsDisplay();
  return inverse;
}

tra_action* SketchViewCommands::cmd_layer_duplicate(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  uint32_t at = 0;
  if (!layerArgument(view, action, "layer", &at)) return nullptr;
  // A full canvas is refused with a log line here, whereas freshUnusedLayer asserts.
  if (view._layerCount >= view._maxLayerCount || view._layerCount >= SketchView::kLayerSlots) {
    im_log("Undo \"layer-duplicate\": no free layer slot (%u of %u in use)", view._layerCount, view._maxLayerCount);
    return nullptr;
  }
  const IMLayer& source = *view._layers[at];
  IMLayer& copy = *view._layers[view._layerCount];
  copy.setBlendMode(source.blendMode());
  copy.setOpacity(source.opacity());
  copy.setVisible(source.visible());
  copy.setName(source.name());
  copy.setColor(source.color());
  copy.setThumbnail(source.thumbnail());
  copy.setType(source.type());
  // The text data is duplicated, not shared, so that editing one layer's text does not alter the
  // other's.
  copy.setTextData(source.textData() ? source.textData()->copy() : nullptr);
  copy.copyTilesFromLayer(source);
  view._layerCount++;
  view.moveLayerObject(view._layerCount - 1, at + 1);
  view.setActiveLayer(at + 1);
  view._stats->performAction(kStatLayerDuplicate);
  view.setNeedsDisplay();
  return layer_action("layer-delete", at, "Duplicate layer");
}

tra_action* SketchViewCommands::cmd_layer_insert(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  const int32_t at = tra_action_get_int(action, "layer");
  // An index equal to the count is allowed and appends: deleting layer 2 of 3 leaves 2 layers, and
  // undoing it inserts at 2. This is why layerArgument, which accepts only layers in use, is not
  // called here.
  if (at < 0 || uint32_t(at) > view._layerCount || view._layerCount >= SketchView::kLayerSlots) {
    im_log("Undo \"layer-insert\": no layer can go to %d (%u layers); nothing changed", at, view._layerCount);
    return nullptr;
  }
  insertLayer(view, uint32_t(at));
  view.restoreFullLayer(*view._layers[uint32_t(at)], action, 0);
  view.dirtyLayer(uint32_t(at));
  view.setNeedsDisplay();
  return layer_action("layer-delete", uint32_t(at), "Insert layer");
}

tra_action* SketchViewCommands::cmd_layer_move(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  uint32_t from = 0, to = 0;
  if (!layerArgument(view, action, "from", &from) || !layerArgument(view, action, "to", &to)) return nullptr;
  // The active layer is remembered as an object because the move changes indices; the loop below
  // finds its new index, so the same layer stays active.
  const IMLayer* active = view._layers[view._activeLayer].get();
  view.moveLayerObject(from, to);
  view.dirtyLayer(to);
  for (uint32_t i = 0; i < view._layerCount; i++) {
    if (view._layers[i].get() == active) view.setActiveLayer(i);
  }
  view.setNeedsDisplay();
  tra_action* inverse = tra_action_create("layer-move");
  // Moving the layer back from `to` to `from` restores the order, so the inverse needs only the
  // swapped indices and no pixels.
  tra_action_set_int(inverse, "from", int32_t(to));
  tra_action_set_int(inverse, "to", int32_t(from));
  tra_action_set_desc(inverse, "Layer order");
  return inverse;
}
