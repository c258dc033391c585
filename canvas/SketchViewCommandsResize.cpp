// The "canvas-resize" command: a crop (filter 5) at once, a resampling
// resize of all 256 layers as one operation on the save queue behind the
// modal activity display, and its undo, which waits for the save queue,
// holds it while the old size and every layer come back, then lets it go.
// The inverse holds a snapshot of every layer in use and of the selection
// taken before anything changes; its own inverse (the redo) resizes or
// crops again.
#include <algorithm>

#include "canvas/SketchView.h"
#include "canvas/SketchViewCommands.h"
#include "canvas/SketchViewHost.h"
#include "gpu/gpu_metal.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIWindow.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"

namespace {

constexpr int32_t kFilterCrop = 5;

bool acceptable_size(int32_t width, int32_t height) {
  const int64_t limit = std::max<int64_t>(gpu_max_texture_size(), 1024);
  return width >= 1 && height >= 1 && width <= limit && height <= limit;
}

void post_resolution_changed() {
  NSNotificationCenter::defaultCenter()->postNotificationName(IMSketchResolutionNotification);
}

}  // namespace

void SketchViewCommands::resizeFinish(SketchView& view, int32_t width, int32_t height) {
  const CGSize size = CGSizeMake(width, height);
  view._canvasSize = size;
  view.setBounds(CGRectMake(0, 0, size.width, size.height));
  view.setDrawableSize(size);
  view._compositor->resize(size, SketchView::kTileSize);
  view.setMirrorMode(view._mirrorMode);
  for (uint32_t i = 0; i < view._layerCount; i++) view.dirtyLayer(i);
  view.setNeedsDisplay();
  SketchViewHost::removeActivity();
  post_resolution_changed();
}

void SketchViewCommands::restoreResize(SketchView& view, const tra_action* action, int32_t width, int32_t height) {
  const CGSize size = CGSizeMake(width, height);
  view.flushQueue();
  const std::shared_ptr<NSOperationQueue>& queue = view.operationQueue();
  queue->setSuspended(true);
  for (uint32_t i = 0; i < view._layerCount; i++) view._layers[i]->clear();
  for (const auto& layer : view._layers) layer->resize(size, 0, nullptr);
  view._canvasSize = size;
  view.setBounds(CGRectMake(0, 0, size.width, size.height));
  view.setDrawableSize(size);
  for (uint32_t i = 0; i < view._layerCount; i++) {
    view.restoreFullLayer(*view._layers[i], action, i);
    view.dirtyLayer(i);
  }
  view._compositor->resize(size, SketchView::kTileSize);
  if (const auto selection = view.selection()) selection->restoreFromAction(action);
  view.updateOverlay();
  view.setNeedsDisplay();
  post_resolution_changed();
  queue->setSuspended(false);
}

void SketchViewCommands::resizeOnSaveQueue(SketchView& view, int32_t width, int32_t height, int32_t filter) {
  SketchViewHost::showActivity(view.window(), NSLocalizedString("Resizing...", ""), true);
  uint32_t drawn = 0;
  for (uint32_t i = 0; i < view._layerCount; i++) drawn += !view._layers[i]->isEmpty();
  view.flushQueue();
  view._changedSinceAutoSave = 0;
  auto layers = view._layers;
  std::weak_ptr<SketchView> weak = std::static_pointer_cast<SketchView>(view.shared_from_this());
  const CGSize size = CGSizeMake(width, height);
  view.operationQueue()->addOperationWithBlock([layers, weak, size, filter, drawn]() mutable {
    auto report = [drawn](float done) {
      const float progress = drawn ? done / float(drawn) : 1.0f;
      dispatch_async(dispatch_get_main_queue(), [progress] { SketchViewHost::setActivityProgress(progress); });
    };
    uint32_t done = 0;
    for (const auto& layer : layers) {
      const bool hasPixels = !layer->isEmpty();
      layer->resize(size, filter, [&](float fraction) {
        if (hasPixels) report(float(done) + fraction);
      });
      if (hasPixels) report(float(++done));
    }
    // The layers go back with the block: replaced meanwhile, they are let
    // go on the main thread, where their textures must go.
    dispatch_async(dispatch_get_main_queue(), [weak, size, keep = std::move(layers)] {
      auto view = weak.lock();
      if (!view) return;
      // An undo that ran first (it waits for this operation, not for this
      // block) has already given the layers and the canvas their old size.
      if (!CGSizeEqualToSize(view->_layers[0]->size(), size)) {
        SketchViewHost::removeActivity();
        return;
      }
      resizeFinish(*view, int32_t(size.width), int32_t(size.height));
    });
  });
}

tra_action* SketchViewCommands::cmd_canvas_resize(tra_manager* manager, tra_action* action) {
  SketchView& view = canvas(manager);
  const int32_t filter = tra_action_get_int(action, "filter");
  const bool hasData = tra_action_get_bool(action, "has_data");
  const bool crop = filter == kFilterCrop && !hasData;
  const int32_t width = tra_action_get_int(action, crop ? "crop_w" : "width");
  const int32_t height = tra_action_get_int(action, crop ? "crop_h" : "height");
  if (!acceptable_size(width, height) || filter == INT32_MAX) {
    im_log("Undo \"canvas-resize\": %d x %d (filter %d) is not a canvas size; nothing changed", width, height,
           filter);
    return nullptr;
  }
  tra_action* inverse = nullptr;
  if (!tra_action_get_bool(action, "skip_undo")) {
    inverse = tra_action_create("canvas-resize");
    tra_action_set_desc(inverse, "Resize canvas");
    tra_action_set_int(inverse, "filter", filter);
    tra_action_set_int(inverse, "width", int32_t(view._canvasSize.width));
    tra_action_set_int(inverse, "height", int32_t(view._canvasSize.height));
    if (filter == kFilterCrop) {
      for (const char* key : {"crop_x", "crop_y", "crop_w", "crop_h"})
        tra_action_set_int(inverse, key, tra_action_get_int(action, key));
    }
    tra_action_set_bool(inverse, "has_data", !hasData);
    if (!hasData) {
      for (uint32_t i = 0; i < view._layerCount; i++) view.storeFullLayer(*view._layers[i], inverse, i);
      // The new size comes with a new, empty selection: the undo puts the
      // old one back with the old size.
      if (const auto selection = view.selection()) selection->storeToAction(inverse);
    }
  }
  if (hasData) {
    restoreResize(view, action, width, height);
  } else if (crop) {
    // Every slot, used or not, takes the new size, so that layers added
    // later fit the canvas.
    const CGRect rect = CGRectMake(tra_action_get_int(action, "crop_x"), tra_action_get_int(action, "crop_y"),
                                   width, height);
    for (const auto& layer : view._layers) layer->cropTo(rect);
    resizeFinish(view, width, height);
  } else {
    resizeOnSaveQueue(view, width, height, filter);
  }
  return inverse;
}
