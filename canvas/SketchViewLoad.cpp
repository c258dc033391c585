// Opening a drawing from its save slot: the settings on the main thread,
// then the layer PNGs decoded in parallel on the global queues. Settings
// come from files and are never trusted: the layer count is kept within the
// 256 slots (at least one layer), the active layer below it, and a size
// that is not positive leaves the canvas as it is. A drawing whose size the
// device cannot hold is refused before anything changes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "canvas/SketchView.h"
#include "canvas/SketchViewContainer.h"
#include "canvas/SketchViewDelegate.h"
#include "canvas/SketchViewHost.h"
#include "canvas/SketchViewSlot.h"
#include "documents/stats/SketchStats.h"
#include "gpu/im.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/dispatch/dispatch.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIWindow.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"
#include "util/device.h"
#include "util/screen.h"

namespace {

constexpr int64_t kLastBlendMode = 23;

// A number as a whole number, clamped into int64 range; nothing for other
// values. With `text`, a string holding a decimal number counts too.
std::optional<int64_t> wholeNumber(const NSAny& value, bool text = false) {
  double v = 0;
  if (value.isNumber()) {
    if (value.isInteger()) return value.longLongValue();  // saturating
    v = value.doubleValue();
  } else if (text && value.isString()) {
    const std::string s = value.string();
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (std::isnan(v)) return std::nullopt;
  return int64_t(std::clamp(v, -9.0e18, 9.0e18));
}

int64_t orientationFromStored(int64_t v) {
  if (v >= 0 && v <= 7) return v;
  if (v == 180) return 1;
  if (v == 90) return 3;
  if (v == -90) return 2;
  return 0;
}

int64_t orientationFromInterface() {
  switch (UIApplication::sharedApplication()->statusBarOrientation()) {
    case UIInterfaceOrientationPortraitUpsideDown: return 1;
    case UIInterfaceOrientationLandscapeLeft: return 2;
    case UIInterfaceOrientationLandscapeRight: return 3;
    default: return 0;
  }
}

}  // namespace

void SketchView::loadFromObject(const std::shared_ptr<SketchViewSlot>& slot, bool showProgress,
                                std::function<void()> completion) {
  const NSData prefs = slot->loadPrefsData();
  _lastLoadRefused = !settings_canvas_fits_device(NSPropertyListSerialization::propertyListWithData(prefs));
  if (_lastLoadRefused) return refuseLoad(slot->uuid(), std::move(completion));
  if (showProgress) {
    SketchViewHost::showActivity(window(), NSLocalizedString("Loading sketch...", ""), true);
    setHidden(true);
  }
  _changedSinceAutoSave = 0;
  flushQueue();
  clearUndoRedoStack();
  clearPersistentUndos();
  loadSketchSettings(prefs);
  _uuidSlot = slot->uuid();
  NSUserDefaults::standardUserDefaults()->setObject(NSAny::string(slot->uuid()), "IMLastSlotUUID");
  std::weak_ptr<SketchView> weak = std::static_pointer_cast<SketchView>(shared_from_this());
  operationQueue()->addOperationWithBlock([weak, slot, showProgress, completion] {
    auto self = weak.lock();
    if (!self) return;
    self->loadSlotLayersFrom(slot, [showProgress](float value) {
      dispatch_async(dispatch_get_main_queue(), [showProgress, value] {
        if (showProgress) SketchViewHost::setActivityProgress(value);
      });
    });
    // The hold on the canvas goes with the block to the main thread: a canvas
    // dropped meanwhile is torn down there, never on its own queue.
    dispatch_async(dispatch_get_main_queue(), [weak, showProgress, completion, keep = std::move(self)] {
      if (auto view = weak.lock()) view->finishLoad(showProgress, completion);
    });
  });
}

// A drawing larger than the device can hold is not opened at all (its
// layers would be decoded at its size): the canvas, its slot and its files
// stay as they were, the user is told, and the shell goes back to the
// gallery.
void SketchView::refuseLoad(const std::string& uuid, std::function<void()> completion) {
  im_log("Sketch %s is larger than this device can open; not loaded", uuid.c_str());
  SketchViewHost::showAlert(NSLocalizedString("Error", ""),
                            NSLocalizedString("This drawing is too large to open on this device.", ""));
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppWumbleNotification);
  if (completion) dispatch_async(dispatch_get_main_queue(), std::move(completion));
}

void SketchView::finishLoad(bool showProgress, const std::function<void()>& completion) {
  resetAutoWipWatch();
  showLoadedCanvas(showProgress);
  for (uint32_t i = 0; i < std::min(_layerCount, kLayerSlots); ++i) dirtyLayer(i);
  if (showProgress) checkMaxLayerUsage();
  if (completion) completion();
}

void SketchView::showLoadedCanvas(bool showProgress) {
  setBounds(CGRectMake(0, 0, _canvasSize.width, _canvasSize.height));
  if (auto container = std::dynamic_pointer_cast<SketchViewContainer>(superview())) container->resetTransform();
  setNeedsDisplay();
  if (showProgress) SketchViewHost::removeActivity();
  setHidden(false);
  if (auto delegate = _sketchViewDelegate.lock()) delegate->syncUI();
}

void SketchView::loadSlotLayersFrom(const std::shared_ptr<SketchViewSlot>& slot,
                                    const std::function<void(float)>& progress) {
  if (progress) progress(0.1f);
  const uint32_t count = std::min(_layerCount, kLayerSlots);
  auto finished = std::make_shared<std::atomic<uint32_t>>(0);
  dispatch_group_t group = dispatch_group_create();
  for (uint32_t i = 0; i < count; ++i) {
    std::shared_ptr<IMLayer> layer = _layers[i];
    if (!layer) continue;
    dispatch_group_async(group, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0),
                         [layer, slot, i, count, finished, progress] {
                           layer->clear();
                           const NSData data = slot->loadLayerData(int(i));
                           if (data.isData()) layer->loadFromData(data.bytes());
                           const float done = float(++*finished);
                           if (progress) progress(0.1f + 0.75f * done / float(count));
                         });
  }
  const NSData stats = slot->loadStatsData();
  if (stats.isData()) {
    _stats->loadFromData(stats.bytes());
  } else {
    _stats->clear();
  }
  dispatch_group_wait(group, DISPATCH_TIME_FOREVER);
}

void SketchView::loadSketchSettings(const NSData& data) {
  const NSAny settings = NSPropertyListSerialization::propertyListWithData(data);
  if (!settings.isDictionary()) return;
  im_set_color_space(int32_t(std::clamp<int64_t>(wholeNumber(settings["ColorSpace"]).value_or(0), INT32_MIN, INT32_MAX)));
  if (settings["Title"].isString()) _title = settings["Title"].string();
  loadCanvasSize(settings);
  const NSAny orientation = settings["Orientation"];
  _savedOrientation = orientation.isNil() ? orientationFromInterface()
                                          : orientationFromStored(wholeNumber(orientation).value_or(0));
  std::optional<int64_t> count = wholeNumber(settings["LayerCount"], true);
  if (!count || *count < 0) count = _maxLayerCount;
  _layerCount = uint32_t(std::clamp<int64_t>(*count, 1, kLayerSlots));
  // Without "ActiveLayer" the active layer stays, but never at or above the
  // new layer count (a drawing loaded after one of more layers).
  const int64_t active = wholeNumber(settings["ActiveLayer"]).value_or(_activeLayer);
  setActiveLayer(uint32_t(std::clamp<int64_t>(active, 0, _layerCount - 1)));
  if (auto style = wholeNumber(settings["BrushStyle"]); style && *style >= 0 && *style <= 12) setTool(*style);
  if (auto color = wholeNumber(settings["BrushColor"])) {
    const uint32_t rgb = uint32_t(*color) & 0xFFFFFFu;
    setBrushColor(UIColor::colorWithRed(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                                        0.05));
  }
  setMirrorMode(int32_t(std::clamp<int64_t>(wholeNumber(settings["MirrorMode"]).value_or(0), INT32_MIN, INT32_MAX)));
  setShapeMode(int32_t(std::clamp<int64_t>(wholeNumber(settings["ShapeMode"]).value_or(0), INT32_MIN, INT32_MAX)));
  for (uint32_t i = 0; i < _layerCount; ++i)
    if (_layers[i]) loadLayerSettings(settings, i);
  _uuid.reset();
}

void SketchView::loadCanvasSize(const NSDictionary& settings) {
  const NSAny width = settings["Width"], height = settings["Height"];
  if (width.isNil() || height.isNil()) return setResolution(screen_size());
  const std::optional<int64_t> w = wholeNumber(width), h = wholeNumber(height);
  if (!w || !h || *w < 1 || *h < 1) return;
  setResolution(CGSizeMake(CGFloat(*w), CGFloat(*h)));
}

void SketchView::loadLayerSettings(const NSDictionary& settings, uint32_t i) {
  IMLayer& layer = *_layers[i];
  const std::string n = std::to_string(i);
  const int64_t blend = wholeNumber(settings["BlendMode" + n]).value_or(0);
  layer.setBlendMode(blend >= 0 && blend <= kLastBlendMode ? int32_t(blend) : 0);
  const NSAny opacity = settings["Opacity" + n];
  layer.setOpacity(opacity.isNumber() && std::isfinite(opacity.doubleValue())
                       ? std::clamp(opacity.floatValue(), 0.0f, 1.0f)
                       : 1.0f);
  const NSAny visible = settings["Visible" + n];
  layer.setVisible(visible.isNumber() ? visible.boolValue() : i < 3);
  if (settings["Name" + n].isString()) layer.setName(settings["Name" + n].string());
  if (settings["Color" + n].isString()) layer.setColor(settings["Color" + n].string());
  const bool text = settings["Type" + n].isString() && settings["Type" + n].string() == "text";
  layer.setType(text ? 1 : 0);
  if (!text) {
    layer.setTextData(nullptr);
    return;
  }
  const NSAny textData = settings["TextData" + n];
  layer.setTextData(textData.isDictionary() ? std::make_shared<IMLayerTextData>(textData)
                                            : std::make_shared<IMLayerTextData>());
}
