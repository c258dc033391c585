// Resizing and cropping the canvas. The step runs the "canvas-resize"
// command, which keeps the old layers for undo unless the history could
// not hold them: then the user is asked first, and a yes empties the
// history. The drawing is saved (autoSaveHook) before anything changes.
#include <cstdint>

#include "canvas/SketchView.h"
#include "canvas/tra_manager.h"
#include "canvas/SketchViewHost.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"
#include "util/device.h"

namespace {

constexpr int32_t kResizeFilterCrop = 5;
constexpr uint64_t kMiB = 1 << 20;

}  // namespace

void SketchView::resize(CGSize size, int32_t filter) {
  if (CGSizeEqualToSize(size, _canvasSize)) return;
  if (_autoSaveHook) _autoSaveHook();
  uint64_t estimate = 0;
  for (uint32_t i = 0; i < _layerCount; i++) {
    const IMLayer& layer = *_layers[i];
    if (!layer.isEmpty()) estimate += uint64_t(layer.getNonEmptyTileCount()) * layer.tileSize() * layer.tileSize() * 4;
  }
  // A sixteenth of the device memory, in whole MiB.
  const uint64_t budget = uint64_t(device_memory_mb()) * 65536 / kMiB * kMiB;
  if (estimate <= budget) return resizeStep(size, filter, true);
  std::weak_ptr<SketchView> weak = std::static_pointer_cast<SketchView>(shared_from_this());
  SketchViewHost::confirm("", "Changing this canvas size cannot be undone. Are you sure you wish to continue?", "Yes",
                          "Cancel", [weak, size, filter](bool yes) {
                            auto self = weak.lock();
                            if (!self || !yes) return;
                            self->clearUndoRedoStack();
                            self->resizeStep(size, filter, false);
                          });
}

void SketchView::resizeStep(CGSize size, int32_t filter, bool keepUndo) {
  tra_action* action = tra_action_create("canvas-resize");
  tra_action_set_int(action, "filter", filter);
  tra_action_set_int(action, "width", int32_t(size.width));
  tra_action_set_int(action, "height", int32_t(size.height));
  if (!keepUndo) tra_action_set_bool(action, "skip_undo", true);
  if (filter == kResizeFilterCrop) {
    const std::shared_ptr<IMSelection> selection = this->selection();
    const CGRect bounds = selection ? selection->bounds() : CGRectZero;
    tra_action_set_int(action, "crop_x", int32_t(bounds.origin.x));
    tra_action_set_int(action, "crop_y", int32_t(bounds.origin.y));
    tra_action_set_int(action, "crop_w", int32_t(bounds.size.width));
    tra_action_set_int(action, "crop_h", int32_t(bounds.size.height));
  }
  runUndoAction(action);
}
