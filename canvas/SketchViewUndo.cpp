// The canvas's side of the undo history: registering its commands, a brush
// stroke as one step, undo and redo, announcing a new step, emptying the
// history and giving memory back under pressure.
#include <utility>

#include "canvas/SketchView.h"
#include "canvas/SketchViewCommands.h"
#include "canvas/SketchViewDelegate.h"
#include "canvas/layer_snapshot.h"
#include "canvas/tra_manager.h"
#include "documents/stats/SketchStats.h"
#include "platform/foundation/ns_notification_center.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "util/device.h"

namespace {

constexpr int kStatUndo = 22;
constexpr int kStatRedo = 15;

using C = SketchViewCommands;

// In registration order; the merge test where runs of the command fold.
constexpr struct {
  // The names are the link between an action and its code: undoStore creates "layer-rect" and
  // pushFullLayerUndo "layer-set", so a name changed here must change there too. "staged-undo" has
  // no entry because that action only holds pixels and is never pushed.
  const char* name;
  tra_run_fn run;
  tra_merge_fn merge;
} kCommands[] = {
    {"canvas-resize", C::cmd_canvas_resize, nullptr},
    {"layer-add", C::cmd_layer_add, nullptr},
    {"layer-add-text", C::cmd_layer_add_text, nullptr},
    {"layer-delete", C::cmd_layer_delete, nullptr},
    {"layer-duplicate", C::cmd_layer_duplicate, nullptr},
    {"layer-blend", C::cmd_layer_blend, C::merge_same_layer},
    {"layer-color", C::cmd_layer_color, C::merge_same_layer},
    {"layer-color-fill", C::cmd_layer_color_fill, C::merge_same_fill_layer},
    {"layer-insert", C::cmd_layer_insert, nullptr},
    {"layer-merge", C::cmd_layer_merge, nullptr},
    {"layer-merge-all", C::cmd_layer_merge_all, nullptr},
    {"layer-unmerge", C::cmd_layer_unmerge, nullptr},
    {"layer-unmerge-a", C::cmd_layer_unmerge_a, nullptr},
    {"layer-move", C::cmd_layer_move, nullptr},
    {"layer-name", C::cmd_layer_name, C::merge_same_layer},
    {"layer-opacity", C::cmd_layer_opacity, C::merge_same_layer},
    {"layer-rect", C::cmd_layer_rect, nullptr},
    {"layer-set", C::cmd_layer_set, nullptr},
    {"layer-text", C::cmd_layer_text, C::merge_layer_text},
    {"layer-xform", C::cmd_layer_xform, nullptr},
    {"selection-set", C::cmd_selection_set, nullptr},
};

}  // namespace

void SketchView::registerUndoCommands() {
  for (const auto& command : kCommands)
    tra_manager_register_command(_undoManager, command.name, command.run, command.merge);
}

// Keeps a full copy of the active layer from before a stroke, for undoStore to cut the changed
// rectangle from. The view owns the copy until undoStore takes it; staging again drops the earlier
// one. Without an active layer the staged action exists but holds no pixels.
void SketchView::undoStage() {
  if (_stagedUndoAction) tra_action_destroy(_stagedUndoAction);
  _stagedUndoAction = tra_action_create("staged-undo");
  if (const auto layer = getLayer(_activeLayer)) storeFullLayer(*layer, _stagedUndoAction, 0);
}

// The rectangle is made whole pixels (outwards) and clipped to the canvas,
// and the step records that: a fractional or overhanging rectangle cut
// short would leave the stroke's edge behind on undo.
void SketchView::undoStore(CGRect rect, const std::string& description) {
  // Taking the pointer out of the member first means that no way out of this method leaves it
  // pointing at a destroyed action.
  tra_action* staged = std::exchange(_stagedUndoAction, nullptr);
  // For example x 10.4 with width 3 ends at 13.4 and becomes 10 to 14, width 4; x -3 with width 10
  // is cut to 0 to 7.
  const CGRect region =
      CGRectIntersection(CGRectIntegral(rect), CGRectMake(0, 0, _canvasSize.width, _canvasSize.height));
  const std::shared_ptr<IMLayer> layer = getLayer(_activeLayer);
  // A stroke wholly off the canvas adds no step, and its staged copy goes with it.
  if (!layer || CGRectIsNull(region) || CGRectIsEmpty(region)) {
    tra_action_destroy(staged);
    return;
  }
  tra_action* action = tra_action_create("layer-rect");
  tra_action_set_desc(action, "%s", description.c_str());
  tra_action_set_int(action, "layer", int32_t(_activeLayer));
  // The staged copy gives the pixels from before the stroke even though the layer is already
  // painted. Without one the pixels come from the layer as it is now, so the caller must then
  // store before it draws.
  if (staged) {
    layer_snapshot_store_staged_rect(*layer, staged, region, action);
  } else {
    storeLayer(*layer, region, action);
  }
  // Only now, as the rectangle was read out of the staged copy above.
  tra_action_destroy(staged);
  tra_manager_push_undo(_undoManager, action);
  updateUndos();
}

void SketchView::undo(const NSAny& /*sender*/) {
  // With nothing to undo, neither the statistics nor the delegate hear of it.
  if (!tra_manager_undo(_undoManager)) return;
  _stats->performAction(kStatUndo);
  if (auto delegate = _sketchViewDelegate.lock()) {
    delegate->undoEnabled(canUndo());
    delegate->redoEnabled(canRedo());
  }
  // Selecting the same layer again brings the text editor in line with what the undo left there:
  // it closes if the layer is no longer text, and opens if it is text and the text tool is
  // current.
  setActiveLayer(_activeLayer);
}

void SketchView::redo() {
  if (!tra_manager_redo(_undoManager)) return;
  _stats->performAction(kStatRedo);
  if (auto delegate = _sketchViewDelegate.lock()) {
    delegate->undoEnabled(canUndo());
    delegate->redoEnabled(canRedo());
  }
  setActiveLayer(_activeLayer);
}

bool SketchView::canUndo() const { return tra_manager_can_undo(_undoManager); }
bool SketchView::canRedo() const { return tra_manager_can_redo(_undoManager); }

// The staged copy goes too, since it belongs to a stroke from before the reset. The delegate is
// told false outright, because canUndo would still answer for the old history until the reset
// below.
void SketchView::clearUndoRedoStack() {
  if (_stagedUndoAction) tra_action_destroy(_stagedUndoAction);
  _stagedUndoAction = nullptr;
  if (auto delegate = _sketchViewDelegate.lock()) {
    delegate->undoEnabled(false);
    delegate->redoEnabled(false);
  }
  tra_manager_reset(_undoManager);
}

void SketchView::updateUndos() {
  _unsavedChanges = true;
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppHistoryChangedNotification);
}

// Takes ownership of the action: it is destroyed after the run, so the caller must neither use nor
// push it afterwards.
void SketchView::runUndoAction(tra_action* action) {
  tra_manager_run(_undoManager, action);
  tra_action_destroy(action);
  updateUndos();
}

// Call this before the layer changes, as it stores the pixels of the moment. The index must name
// an existing layer; it is not checked here.
void SketchView::pushFullLayerUndo(uint32_t index, const std::string& description) {
  tra_action* action = tra_action_create("layer-set");
  tra_action_set_desc(action, "%s", description.c_str());
  tra_action_set_int(action, "layer", int32_t(index));
  storeFullLayer(*_layers[index], action, 0);
  tra_manager_push_undo(_undoManager, action);
  updateUndos();
}

void SketchView::trimMemory() {
  int residentMB = 0, totalMB = 0;
  history_memory_limits(&residentMB, &totalMB);
  // Megabytes become bytes by the shift, 64 giving 67108864. A negative limit counts as 0, since
  // converted to unsigned it would turn into an enormous one.
  tra_manager_trim_memory(_undoManager, uint64_t(residentMB > 0 ? residentMB : 0) << 20);
  updateUndos();
  for (uint32_t i = 0; i < _layerCount; i++) dirtyLayerThumbnail(i);
  if (_colorSampleView) {
    _colorSampleView->removeFromSuperview();
    _colorSampleView.reset();
  }
  for (uint32_t i = 0; i < _layerCount; i++) {
    if (_layers[i]) _layers[i]->trimMemory();
  }
  _compositor->trimMemory();
}
