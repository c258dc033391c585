// Saving the drawing into its save slot: the thumbnail, statistics and
// settings on the main thread, then one PNG per layer holding pixels,
// encoded in parallel on the global queues. A layer whose PNG cannot be
// made or read back is never handed on (the writer would take "no data" as
// "delete the layer's file"), so a failed save keeps every earlier file.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "brushes/Brush.h"
#include "brushes/BrushStrokeParams.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "canvas/SketchViewSlot.h"
#include "documents/stats/SketchStats.h"
#include "gpu/im.h"
#include "gpu/im_cocoa.h"
#include "platform/base/im_thread.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/UIImage.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"
#include "util/UIColorAdditions.h"
#include "util/image.h"
#include "util/paths.h"

namespace {

constexpr int kLayersCounter = 23;  // "lmax": the most layers holding pixels
constexpr double kThumbnailEdge = 256;

NSAny bundleString(const std::string& key) {
  const NSAny value = NSBundle::mainBundle()->objectForInfoDictionaryKey(key);
  return NSAny::string(value.isString() ? value.string() : std::string());
}

// Appends `value`'s bytes to a settings key.
template <class T>
void putKey(std::string& key, T value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putKey(std::string& key, const std::string& text) {
  putKey(key, uint64_t(text.size()));
  key += text;
}

void putKey(std::string& key, const std::optional<std::string>& text) {
  putKey(key, uint8_t(text.has_value()));
  if (text) putKey(key, *text);
}

void onMain(std::function<void()> block) {
  if (im_is_main_thread()) return block();
  dispatch_async(dispatch_get_main_queue(), std::move(block));
}

// The layer as a PNG, bottom row first, through a held temporary file;
// nil when it could not be encoded or read back. The temporary file is not
// flushed to the disk: it is gone once read, and the writer's own atomic
// write is the one that reaches the disk.
NSData encodeLayer(IMLayer& layer, SketchViewSlotWriter& writer, const std::function<void(float)>& progress) {
  const std::string temp = writer.holdTemporaryFile();
  NSData data;
  if (layer.pngSave(temp, false, progress, false)) {
    data = ns_data_with_contents_of_file(temp);
    if (data.isData() && data.length() == 0) data = NSAny();
  }
  std::remove(temp.c_str());
  writer.releaseTemporaryFile(temp);
  return data;
}

void showSaveError() {
  SketchViewHost::showAlert(NSLocalizedString("Error", ""),
                            NSLocalizedString("There was an error saving your sketch. You may need to free up "
                                              "some space and try again.",
                                              ""));
}

}  // namespace

std::string SketchView::uuid() {
  if (!_uuid) _uuid = uuid_string_create();
  return *_uuid;
}

void SketchView::saveToObject(const std::shared_ptr<SketchViewSlot>& slot, std::function<void()> completion) {
  SketchViewHost::showActivity(window(), NSLocalizedString("Saving sketch...", ""), true);
  _lastSaveSucceeded = false;
  slot->setChanged(NSDate::date());
  setUuid(slot->uuid());
  NSUserDefaults::standardUserDefaults()->setObject(NSAny::string(slot->uuid()), "IMLastSlotUUID");
  std::shared_ptr<SketchViewSlotWriter> writer = slot->sketchWriter();
  if (!writer) {
    // A slot that offers no folder to write into: nothing is saved.
    _lastSaveSucceeded = false;
    SketchViewHost::removeActivity();
    showSaveError();
    if (completion) dispatch_async(dispatch_get_main_queue(), completion);
    return;
  }
  writer->writeThumbnail(saveThumbnail());
  updateStats();
  writer->writeStats(NSAny::data(_stats->saveToData()));
  const CGAffineTransform viewTransform = transform();
  writer->writeSettings(saveSketchSettings(&viewTransform));
  _savedOrientation = transform_orientation_code(viewTransform);
  std::weak_ptr<SketchView> weak = std::static_pointer_cast<SketchView>(shared_from_this());
  operationQueue()->addOperationWithBlock([weak, writer, completion] {
    auto self = weak.lock();
    if (!self) return;
    self->saveOperationWriter(writer, 255, [writer, completion](float value) {
      dispatch_async(dispatch_get_main_queue(), [writer, completion, value] {
        SketchViewHost::setActivityProgress(value);
        if (value < 1.0f) return;
        writer->finish();
        SketchViewHost::removeActivity();
        if (completion) completion();
      });
    });
    // Let go on the main thread: a canvas dropped meanwhile is torn down
    // there, never on its own queue.
    dispatch_async(dispatch_get_main_queue(), [keep = std::move(self)] {});
  });
}

bool SketchView::saveOperationWriter(const std::shared_ptr<SketchViewSlotWriter>& writer, uint32_t /*dirtyLayers*/,
                                     const std::function<void(float)>& progress) {
  uint32_t painted = 0;
  for (uint32_t j = 0; j < kLayerSlots; ++j)
    if (_layers[j] && !_layers[j]->isEmpty()) ++painted;
  std::mutex progressMutex;
  std::array<float, kLayerSlots> fractions{};
  const uint32_t count = std::min(_layerCount, kLayerSlots);
  auto report = [&](uint32_t j, float value) {
    std::lock_guard lock(progressMutex);
    fractions[j] = value;
    float sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += fractions[i];
    if (progress && painted > 0) progress(std::min(sum / float(painted), 0.999f));
  };
  std::atomic<bool> failed{false};
  dispatch_group_t group = dispatch_group_create();
  for (uint32_t j = 0; j < kLayerSlots; ++j) {
    std::shared_ptr<IMLayer> layer = _layers[j];
    if (!layer || layer->isEmpty()) {
      writer->writeLayerIndex(int(j), NSAny());
      continue;
    }
    dispatch_group_async(group, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0), [&, layer, j] {
      const NSData png = encodeLayer(*layer, *writer, [&, j](float value) { report(j, value); });
      if (png.isData()) {
        writer->writeLayerIndex(int(j), png);
      } else {
        failed = true;
      }
    });
  }
  dispatch_group_wait(group, DISPATCH_TIME_FOREVER);
  const bool saved = !failed && !writer->writeFailed();
  _lastSaveSucceeded = saved;
  std::weak_ptr<SketchView> weak = std::static_pointer_cast<SketchView>(shared_from_this());
  onMain([weak, saved] {
    if (saved) {
      if (auto self = weak.lock()) self->_unsavedChanges = false;
      return;
    }
    showSaveError();
  });
  if (progress) progress(1.0f);
  return saved;
}

NSDictionary SketchView::saveSketchSettings(const CGAffineTransform* viewTransform) {
  NSAny settings = NSAny::dictionary();
  settings.setObject(bundleString("CFBundleIdentifier"), "AppId");
  settings.setObject(bundleString("CFBundleShortVersionString"), "AppVersion");
  settings.setObject(bundleString("CFBundleVersion"), "Build");
  settings.setObject(NSAny::unsignedInteger(_activeLayer), "ActiveLayer");
  settings.setObject(NSAny::unsignedInteger(_brushColor ? argbHex(*_brushColor) & 0xFFFFFFu : 0), "BrushColor");
  settings.setObject(NSAny::integer(_tool), "BrushStyle");
  settings.setObject(NSAny::integer(_mirrorMode), "MirrorMode");
  settings.setObject(NSAny::integer(_shapeMode), "ShapeMode");
  settings.setObject(NSAny::unsignedInteger(uint64_t(_canvasSize.width)), "Width");
  settings.setObject(NSAny::unsignedInteger(uint64_t(_canvasSize.height)), "Height");
  settings.setObject(NSAny::integer(im_get_color_space()), "ColorSpace");
  settings.setObject(NSAny::integer(viewTransform ? transform_orientation_code(*viewTransform) : 0), "Orientation");
  if (!_title.empty()) settings.setObject(NSAny::string(_title), "Title");
  settings.setObject(NSAny::unsignedInteger(_maxLayerCount), "MaxLayers");
  const uint32_t count = std::min(_layerCount, kLayerSlots);
  uint64_t used = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (_layers[i] && !_layers[i]->isEmpty()) used = std::max<uint64_t>(used + 1, i);
  settings.setObject(NSAny::unsignedInteger(used), "UsedLayers");
  settings.setObject(NSAny::unsignedInteger(count), "LayerCount");
  for (uint32_t i = 0; i < count; ++i) {
    if (!_layers[i]) continue;
    const IMLayer& layer = *_layers[i];
    const std::string n = std::to_string(i);
    settings.setObject(NSAny::integer(layer.blendMode()), "BlendMode" + n);
    settings.setObject(NSAny::real(layer.opacity()), "Opacity" + n);
    settings.setObject(NSAny::boolean(layer.visible()), "Visible" + n);
    if (layer.name()) settings.setObject(NSAny::string(*layer.name()), "Name" + n);
    if (layer.color()) settings.setObject(NSAny::string(*layer.color()), "Color" + n);
    settings.setObject(NSAny::string(layer.type() == 1 ? "text" : "raster"), "Type" + n);
    if (layer.type() == 1 && layer.textData()) settings.setObject(layer.textData()->save(), "TextData" + n);
  }
  return settings;
}

// Every value saveSketchSettings reads, in one string (equal strings, equal
// settings); empty for a canvas with a text layer, whose settings hold the
// text's own record.
std::string SketchView::sketchSettingsKey(const CGAffineTransform* viewTransform) const {
  std::string key;
  for (const char* name : {"CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion"})
    putKey(key, bundleString(name).string());
  putKey(key, _activeLayer);
  putKey(key, uint32_t(_brushColor ? argbHex(*_brushColor) & 0xFFFFFFu : 0));
  putKey(key, _tool);
  putKey(key, _mirrorMode);
  putKey(key, _shapeMode);
  putKey(key, uint64_t(_canvasSize.width));
  putKey(key, uint64_t(_canvasSize.height));
  putKey(key, im_get_color_space());
  putKey(key, int64_t(viewTransform ? transform_orientation_code(*viewTransform) : 0));
  putKey(key, _title);
  putKey(key, _maxLayerCount);
  const uint32_t count = std::min(_layerCount, kLayerSlots);
  putKey(key, count);
  for (uint32_t i = 0; i < count; ++i) {
    putKey(key, uint8_t(_layers[i] != nullptr));
    if (!_layers[i]) continue;
    const IMLayer& layer = *_layers[i];
    if (layer.type() == 1) return "";
    putKey(key, uint8_t(layer.isEmpty()));
    putKey(key, layer.blendMode());
    putKey(key, layer.opacity());
    putKey(key, uint8_t(layer.visible()));
    putKey(key, layer.name());
    putKey(key, layer.color());
    putKey(key, layer.type());
  }
  return key;
}

NSData SketchView::saveThumbnail() {
  if (!_compositor || _canvasSize.width <= 0 || _canvasSize.height <= 0) return NSAny();
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("thumb scale");
  if (!CGRectIsNull(_dirtyRect)) {
    const std::shared_ptr<Brush> brush = Brush::sharedInstance();
    _compositor->update(std::min(_layerCount, kLayerSlots), _layerList.data(),
                        CGRectIntersection(_dirtyRect, CGRectMake(0, 0, _canvasSize.width, _canvasSize.height)),
                        _strokeParams->blendMode(), _brushColor, _activeLayer, brush ? brush->getOpacity() : 0, cmds);
  }
  const double longer = std::max(_canvasSize.width, _canvasSize.height);
  gpu_texture_desc d;
  d.label = "thumbnail";
  d.dims_x = std::max(1u, uint32_t(std::floor(_canvasSize.width / longer * kThumbnailEdge)));
  d.dims_y = std::max(1u, uint32_t(std::floor(_canvasSize.height / longer * kThumbnailEdge)));
  d.format = gpu_format_rgba8unorm;
  d.mips = 1;
  d.render_target = true;
  gpu_texture scaled = gpu_create_texture(&d);
  im_mps_lanczos_scale(cmds, _compositor->texture(), scaled);
  gpu_cmdbuf_commit(cmds);
  gpu_cmdbuf_wait(cmds);
  gpu_destroy_cmdbuf(cmds);
  // The texture holds B, G, R, A bytes: a little-endian premultiplied-first bitmap.
  CGContextRef context = CGBitmapContextCreate(nullptr, d.dims_x, d.dims_y, 8, size_t(d.dims_x) * 4,
                                               CGColorSpaceCreateDeviceRGB(),
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  if (context) gpu_texture_read(scaled, CGBitmapContextGetData(context));
  gpu_destroy_texture(scaled);
  const UIImageRef image = context ? bitmap_context_oriented(context, currentOrientation()) : nullptr;
  return image ? UIImageJPEGRepresentation(image, 0.8) : NSAny();
}

void SketchView::updateStats() {
  uint32_t painted = 0;
  for (uint32_t i = 0; i < std::min(_layerCount, kLayerSlots); ++i)
    if (_layers[i] && !_layers[i]->isEmpty()) ++painted;
  if (_stats->getValue(kLayersCounter) < painted) _stats->setValue(painted, kLayersCounter);
  if (const uint64_t user = SketchViewHost::signedInUserId()) _stats->addUserId(user);
}
