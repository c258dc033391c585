#pragma once
// The canvas's undo commands: one run function per command name (the
// name's hyphens become underscores), each performing the change its action
// describes on the canvas given to the history as cookie and returning the
// action that reverses it; and the merge tests of the commands whose runs
// fold into one step. SketchView::registerUndoCommands registers them.
//
// Actions come from the callers and back from the action store, so every
// layer index is checked: an action naming no layer in use changes nothing,
// logs a line and returns no inverse. Adding a layer past the canvas's
// limit is a caller's error and stops the program.
#include <cstdint>
#include <memory>
#include <string>

#include "canvas/tra/tra.h"

class IMLayer;
class IMLayerTextData;
class SketchView;
struct tra_manager;

struct SketchViewCommands {
  static tra_action* cmd_canvas_resize(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_add(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_add_text(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_delete(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_duplicate(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_blend(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_color(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_color_fill(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_insert(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_merge(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_merge_all(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_unmerge(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_unmerge_a(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_move(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_name(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_opacity(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_rect(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_set(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_text(tra_manager* manager, tra_action* action);
  static tra_action* cmd_layer_xform(tra_manager* manager, tra_action* action);
  static tra_action* cmd_selection_set(tra_manager* manager, tra_action* action);

  // Merge tests: the same "layer"; the same "fill-layer"; the same "layer"
  // with "time" values at most 15 seconds apart.
  static bool merge_same_layer(tra_action* top, tra_action* incoming);
  static bool merge_same_fill_layer(tra_action* top, tra_action* incoming);
  static bool merge_layer_text(tra_action* top, tra_action* incoming);

  static constexpr double kTextMergeSeconds = 15;

  // The "data" argument of the text commands: the text data's `save`
  // dictionary as JSON.
  static std::string textJson(const IMLayerTextData& data);

 private:
  // The canvas whose history this is.
  static SketchView& canvas(tra_manager* manager);
  // The integer argument as a layer index in use, or false with a log line.
  static bool layerArgument(SketchView& view, const tra_action* action, const char* key, uint32_t* index);
  // The first unused slot's layer with the properties of a new layer
  // (blend 0, opacity 1, visible, no name, tag, thumbnail or text, raster).
  static IMLayer& freshUnusedLayer(SketchView& view);
  // Clears the layer (pixels, text, properties) for the unused slots.
  static void clearForUnusedSlot(IMLayer& layer);
  // Takes layer L out: cleared, moved past the last layer in use.
  static void removeLayer(SketchView& view, uint32_t index);
  // Brings the first unused slot's layer in at L.
  static void insertLayer(SketchView& view, uint32_t index);
  // The text data of the action's "data" (JSON); defaults when unreadable.
  static std::shared_ptr<IMLayerTextData> textArgument(const tra_action* action);
  // A new action restoring layer L as it is now: "layer" and a snapshot.
  static tra_action* layerSetInverse(SketchView& view, const char* name, uint32_t index);
  // Composites the layers onto a fresh layer shaped like `shape`.
  static std::unique_ptr<IMLayer> compositeLayers(SketchView& view, IMLayer* const* layers, uint32_t count,
                                                  const IMLayer& shape);
  // Canvas resize steps.
  static void resizeFinish(SketchView& view, int32_t width, int32_t height);
  static void restoreResize(SketchView& view, const tra_action* action, int32_t width, int32_t height);
  static void resizeOnSaveQueue(SketchView& view, int32_t width, int32_t height, int32_t filter);
};
