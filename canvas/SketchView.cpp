// The canvas's construction and teardown, its accessors, a new drawing and
// the process-wide tables (recent colours, tool statistics). Construction
// is a list of steps in a fixed order; each step is one function below.
#include "canvas/SketchView.h"

#include <algorithm>
#include <cmath>

#include "brushes/BrushStrokeParams.h"
#include "brushes/tool_table.h"
#include "canvas/SketchViewContainer.h"
#include "canvas/SketchViewDelegate.h"
#include "canvas/SketchViewHost.h"
#include "canvas/tra_manager.h"
#include "documents/stats/SketchStats.h"
#include "gpu/im_cocoa.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIScreen.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/im_raster_retain.h"
#include "util/device.h"
#include "util/screen.h"

SketchView::SketchView(CGRect frame) : MTKView(frame, nullptr) {}

SketchView::~SketchView() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  flushQueue();
  unload();
  setResolution(CGSizeMake(0, 0));
  br_stroke_free(_stroke);
  _stroke = nullptr;
  if (_stagedUndoAction) tra_action_destroy(_stagedUndoAction);
  if (_undoManager) tra_manager_destroy(_undoManager);
  im_cocoa_release(this);
}

void SketchView::initWithCoder() {
  initEngine();
  setColorPixelFormat(MTLPixelFormatBGRA8Unorm);
  setEnableSetNeedsDisplay(true);
  setPreferredFramesPerSecond(0);
  setAutoResizeDrawable(false);
  setPaused(true);
  setFramebufferOnly(true);
  initPlainState();
  setResolution(_canvasSize);
  initLayerProperties();
  initUndo();
  initStrokeParams();
  initTools();
  initAutoSave();
  initRecentColors();
  initExternalDisplay();
  initObservers();
  observeSelectOperations();
  setUserInteractionEnabled(false);
}

void SketchView::initEngine() {
  im_raster_retain();
  setDevice(im_cocoa_device());
}

void SketchView::initPlainState() {
  _autosaveFormat = 2;
  const CGFloat scale = UIScreen::mainScreen()->scale();
  const CGSize screen = screen_size();
  _canvasSize = CGSizeMake(screen.width * scale, screen.height * scale);
  _colorPickingEnabled = false;
  _compositor = std::make_unique<IMCompositor>();
  _prevToolBlend = _lastToolBlend = 0;
  _prevToolPreset.reset();
  _lastToolPreset.reset();
  _prevTool = _lastTool = _tool = 0;
  _layerCount = 5;
  _maxLayerCount = kLayerSlots;
  _title = "Untitled";
  _autoSaveEnabled = true;
  _colorSample = false;
  _mirrorMode = 0;
  _shapeMode = 0;
  _tapHoldDelay = 0.5f;
  _stats = SketchStats::create();
  resetAutoWipWatch();
}

void SketchView::initLayerProperties() {
  for (const auto& layer : _layers) {
    if (!layer) continue;
    layer->setBlendMode(0);
    layer->setOpacity(1);
    layer->setVisible(true);
  }
  setActiveLayer(0);
  setBackgroundColor(UIColor::whiteColor());
}

void SketchView::initUndo() {
  _undoManager = tra_manager_create();
  tra_manager_cookie_set(_undoManager, this);
  registerUndoCommands();
  int residentMB = 0, totalMB = 0;
  history_memory_limits(&residentMB, &totalMB);
  tra_manager_set_max_bytes(_undoManager, uint64_t(std::max(totalMB, 0)) << 20);
}

void SketchView::initStrokeParams() {
  _strokeParams = std::make_shared<BrushStrokeParams>();
  _strokeParams->setCanvasAngle(0);
  _strokeParams->setCanvasScale(1);
  _strokeParams->setView(std::static_pointer_cast<UIView>(shared_from_this()));
}

void SketchView::initTools() {
  setToolBlend(0);
  setTool(kToolPen);
  setClearsContextBeforeDrawing(true);
  setBrushColor(UIColor::colorWithRed(0, 0, 0, 0.05));
}

// The saved recent colours replace the built-in ones while the table's
// first entry is 0 (as it is before the first canvas).
void SketchView::initRecentColors() {
  uint32_t* table = getRecent8Colors();
  if (table[0] != 0) return;
  const NSAny saved = NSUserDefaults::standardUserDefaults()->arrayForKey("recent_colors");
  const size_t count = std::min<size_t>(saved.count(), kRecentColorCount);
  for (size_t i = 0; i < count; ++i) table[i] = uint32_t(saved.objectAtIndex(i).unsignedLongLongValue());
}

// The stylus's erase switch, other samplers taking the colour, and changed
// user defaults.
void SketchView::initObservers() {
  const auto center = NSNotificationCenter::defaultCenter();
  std::weak_ptr<SketchView> weak = std::static_pointer_cast<SketchView>(shared_from_this());
  center->addObserver(shared_from_this(), IMStylusSwitchEraseMode, NSAny(), [weak](const NSNotification& note) {
    if (auto view = weak.lock()) view->onEraseSwitch(note);
  });
  center->addObserver(shared_from_this(), IMColorSampleCapturedNotification, NSAny(),
                      [weak](const NSNotification& note) {
                        if (auto view = weak.lock()) view->onColorChangeCaptured(note);
                      });
  center->addObserver(shared_from_this(), NSUserDefaultsDidChangeNotification, NSAny(), [weak](const NSNotification&) {
    if (auto view = weak.lock()) view->defaultsChangedAsync();
  });
  defaultsChanged();
}

void SketchView::unload() {
  if (_autoSaveTimer) _autoSaveTimer->invalidate();
  if (_watchTimer) _watchTimer->invalidate();
}

// ---- accessors ----

std::shared_ptr<IMLayer> SketchView::getLayer(uint32_t index) const {
  return index < kLayerSlots ? _layers[index] : nullptr;
}

bool SketchView::getLayerHasData(uint32_t index) const {
  const auto layer = getLayer(index);
  return layer && !layer->isEmpty();
}

int32_t SketchView::getBlendModeForLayer(uint32_t index) const {
  const auto layer = getLayer(index);
  return layer ? layer->blendMode() : 0;
}

void SketchView::flushQueue() {
  if (_operationQueue) _operationQueue->waitUntilAllOperationsAreFinished();
}

const std::shared_ptr<NSOperationQueue>& SketchView::operationQueue() {
  if (!_operationQueue) {
    _operationQueue = std::make_shared<NSOperationQueue>();
    _operationQueue->setMaxConcurrentOperationCount(1);
  }
  return _operationQueue;
}

void SketchView::setUuid(const std::string& uuid) {
  if (_uuid && !_uuidsPast) _uuidsPast = std::vector<std::string>{*_uuid};
  _uuid = uuid;
  _uuidSlot = uuid;
}

CGSize SketchView::defaultThumbnailSize() const {
  const float scale = float(UIScreen::mainScreen()->scale());
  const float height = std::floor(64 * scale);
  // Without a canvas there is no aspect to keep.
  if (_canvasSize.height <= 0) return CGSizeMake(0, height);
  const float width = std::floor(float(_canvasSize.width) * 64 / float(_canvasSize.height) * scale);
  return CGSizeMake(width, height);
}

// ---- class operations ----

std::string SketchView::brushIconName(int64_t tool) {
  return tool_icon_name(tool >= 0 && tool <= kToolNone ? int(tool) : -1);
}

std::string SketchView::brushLocalizedName(int64_t tool) {
  return tool_localized_name(tool >= 0 && tool <= kToolNone ? int(tool) : -1).value_or("");
}

int SketchView::brushStat(int64_t tool) {
  if (tool < 0 || tool >= int64_t(SketchStats::kToolCounters.size())) return SketchStats::kNoAction;
  return SketchStats::kToolCounters[size_t(tool)];
}

uint32_t* SketchView::getRecent8Colors() {
  static uint32_t table[kRecentColorCount + 1] = {0x000000, 0x424242, 0x808080, 0xAFAFAF, 0xFFFFFF,
                                                  0x8FC2CC, 0xE2DA82, 0xA81831, kNoSavedBlend};
  return table;
}

// ---- a new drawing ----

void SketchView::newSketch(CGSize size) {
  flushQueue();
  setColorSample(false);
  setMirrorMode(0);
  setShapeMode(0);
  setResolution(size);
  _layerCount = std::min<uint32_t>(_maxLayerCount, 5);
  if (auto container = std::dynamic_pointer_cast<SketchViewContainer>(superview())) container->resetTransform();
  for (uint32_t i = 0; i < kLayerSlots; ++i) {
    if (const auto& layer = _layers[i]) {
      layer->clear();
      layer->setBlendMode(0);
      layer->setOpacity(1);
      layer->setVisible(true);
    }
    dirtyLayer(i);
  }
  setActiveLayer(0);
  setBackgroundColor(UIColor::whiteColor());
  setToolBlend(0);
  setNeedsDisplay();
  clearUndoRedoStack();
  clearPersistentUndos();
  setTool(_tool);
  _uuid.reset();
  _stats->clear();
  resetAutoWipWatch();
  if (auto delegate = _sketchViewDelegate.lock()) delegate->syncUI();
}
