// The autosave on the main thread: the folder and its files, the 4-second
// timer and what it takes before the save queue writes (the preparation
// record), and the work-in-progress snapshots for the statistics. The
// writing is SketchViewAutosaveWrite.cpp, the reading SketchViewAutosaveLoad.cpp.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "brushes/Brush.h"
#include "brushes/BrushStrokeParams.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "canvas/SketchViewSlot.h"
#include "canvas/SketchWatch.h"
#include "canvas/autosave_list.h"
#include "documents/stats/SketchStats.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMCompositor.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTiledAhead.h"

namespace {

constexpr double kAutoSaveInterval = 4;
// Workers beside the save's own thread making a stroke's tiles. One: each
// wake costs the main thread a system call and often a turn of its core,
// and a second worker mostly starts when the tiles are nearly all taken.
constexpr size_t kAheadHelpers = 1;

// The slot library's records live on the main thread; an autosave made
// elsewhere checks the active slot from there.
void checkActiveSlot(const std::optional<std::string>& slotId) {
  const auto& library = SketchViewSlotLibrary::shared();
  if (!library) return;
  if (!im_is_main_thread()) {
    dispatch_async(dispatch_get_main_queue(), [slotId] { checkActiveSlot(slotId); });
    return;
  }
  const NSAny active = library->activeSlotId();
  const std::optional<std::string> current =
      active.isString() ? std::optional<std::string>(active.string()) : std::nullopt;
  if (current == slotId) return;
  library->setActiveSlotId(slotId ? NSAny::string(*slotId) : NSAny());
  SketchViewHost::logError("autosave_mismatch");
}

}  // namespace

std::shared_ptr<SketchViewSlotLibrary>& SketchViewSlotLibrary::shared() {
  static std::shared_ptr<SketchViewSlotLibrary> library;
  return library;
}

std::string SketchView::autosaveFolder() { return ns_private_documents_directory() + "/autosave"; }

bool SketchView::autosaveFolderIsReal() {
  struct stat st {};
  return ::lstat(autosaveFolder().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string SketchView::keepAutosaveAside(const std::string& why) {
  const std::string folder = autosaveFolder();
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return "";
  std::string aside;
  for (int n = 1;; ++n) {
    aside = folder + ".kept-" + std::to_string(n);
    if (::lstat(aside.c_str(), &st) != 0 && errno == ENOENT) break;
  }
  if (std::rename(folder.c_str(), aside.c_str()) != 0) {
    im_log("The autosave %s, and could not be kept aside: %s", why.c_str(), std::strerror(errno));
    return "";
  }
  im_log("The autosave %s; it is kept aside as %s", why.c_str(), aside.c_str());
  return aside;
}

void SketchView::clearPersistentUndos() {
  if (!autosaveFolderIsReal()) return;
  const std::string folder = autosaveFolder();
  for (const char* name : {"actions.db", "actions.db-shm", "actions.db-wal"})
    std::remove((folder + "/" + name).c_str());
}

bool SketchView::autosaveExists() {
  return autosaveFolderIsReal() && autosave_list_read(autosaveFolder() + "/autosave").has_value();
}

std::optional<std::string> SketchView::autosaveSlotId() {
  if (!autosaveFolderIsReal()) return std::nullopt;
  const auto list = autosave_list_read(autosaveFolder() + "/autosave");
  return list ? list->slotId : std::nullopt;
}

// Construction step: the timer, and the synchronous autosave before a resize.
void SketchView::initAutoSave() {
  std::weak_ptr<SketchView> weak = std::static_pointer_cast<SketchView>(shared_from_this());
  _autoSaveTimer = NSTimer::scheduledTimerWithTimeInterval(kAutoSaveInterval, true, [weak](NSTimer&) {
    if (auto view = weak.lock()) view->timerAutoSave();
  });
  _autoSaveHook = [this] { autoSave(); };
}

void SketchView::timerAutoSave() {
  if (!_autoSaveEnabled || _stroke || _textController || _changedSinceAutoSave == 0) return;
  if (_canvasSize.width <= 0 || _canvasSize.height <= 0) return;
  NSAny colors = NSAny::array();
  const uint32_t* table = getRecent8Colors();
  for (uint32_t i = 0; i < kRecentColorCount; ++i) colors.addObject(NSAny::unsignedInteger(table[i]));
  // Storing checks the whole value first: skipped while it is unchanged.
  const std::shared_ptr<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
  if (defaults->objectForKey("recent_colors") != colors) defaults->setObject(colors, "recent_colors");
  updateStats();
  SketchAutoSavePrep prep = autoSavePrep();
  // The workers first: they start on the tiles while the save queue's
  // thread wakes and reads the folder.
  prep.ahead = tilesAhead(prep);
  if (prep.ahead) IMLayerTiledAhead::start(prep.ahead, std::min<size_t>(kAheadHelpers, prep.ahead->count() - 1));
  // The canvas waits for its queue before it goes, so the operation may
  // hold it without owning it.
  operationQueue()->addOperationWithBlock([this, prep = std::move(prep)] {
    autoSaveOperationWithPreps(prep, false);
    if (prep.ahead) prep.ahead->close();
  });
  autoSaveWipSnapshot();
  _changedSinceAutoSave = 0;
}


SketchAutoSavePrep SketchView::autoSavePrep() {
  checkActiveSlot(_uuidSlot);
  SketchAutoSavePrep prep;
  const uint32_t count = std::min(_layerCount, kLayerSlots);
  for (uint32_t i = 0; i < count && _layers[i]; ++i) {
    prep.layers.push_back(_layers[i]);
    prep.startChangeSequence.push_back(_layers[i]->changeIndex());
    prep.tiles.push_back(_layers[i]->saveTiles());
  }
  prep.xform = transform();
  prep.settings = autosaveSettings(&prep.xform);
  prep.stats = NSAny::data(_stats->saveToData());
  prep.slotId = _uuidSlot;
  prep.changes = _unsavedChanges;
  return prep;
}

// Workers that make the file bytes of the prep's changed tiles from now on,
// when there are a few (a stroke's); null otherwise.
std::shared_ptr<IMLayerTiledAhead> SketchView::tilesAhead(const SketchAutoSavePrep& prep) const {
  std::vector<std::shared_ptr<IMLayer>> layers;
  std::vector<std::shared_ptr<SketchLayerTile>> tiles;
  for (size_t i = 0; i < prep.tiles.size(); ++i) {
    const std::vector<std::shared_ptr<SketchLayerTile>>& unsaved = prep.tiles[i].unsaved;
    if (tiles.size() + unsaved.size() > IMLayerTiledAhead::kMaxTiles) return nullptr;
    layers.insert(layers.end(), unsaved.size(), prep.layers[i]);
    tiles.insert(tiles.end(), unsaved.begin(), unsaved.end());
  }
  if (tiles.size() < 2) return nullptr;
  return std::make_shared<IMLayerTiledAhead>(std::move(layers), std::move(tiles), _autosaveFormat);
}

// Kept on the main thread only (an autosave elsewhere serialises afresh).
NSData SketchView::autosaveSettings(const CGAffineTransform* viewTransform) {
  const auto serialise = [&] {
    return NSPropertyListSerialization::dataWithPropertyList(saveSketchSettings(viewTransform),
                                                             NSPropertyListBinaryFormat_v1_0);
  };
  if (!im_is_main_thread()) return serialise();
  std::string key = sketchSettingsKey(viewTransform);
  if (key.empty() || key != _autosaveSettingsKey) {
    _autosaveSettings = serialise();
    _autosaveSettingsKey = std::move(key);
  }
  return _autosaveSettings;
}

// When a snapshot is due and the canvas changed, the changed region goes
// into the work-in-progress watch's buffer here and to the statistics on
// the save queue (the buffer stays locked until then).
void SketchView::autoSaveWipSnapshot() {
  if (!_stats->snapshotReady() || !_autoWipWatch || CGRectIsNull(_autoWipWatch->dirtyRect())) return;
  const std::shared_ptr<Brush> brush = Brush::sharedInstance();
  const std::shared_ptr<IMGraphicsBuffer> buffer = _autoWipWatch->buffer();
  _compositor->composite(kLayerSlots, _layerList.data(), _autoWipWatch->dirtyRect(), _strokeParams->blendMode(),
                         _brushColor, _activeLayer, brush ? brush->getOpacity() : 0, buffer, UIColor::whiteColor(),
                         true);
  _autoWipWatch->setDirtyRect(CGRectNull);
  const CGContextRef context = buffer->lock();
  const CGSize canvasSize = _canvasSize;
  const std::shared_ptr<SketchStats> stats = _stats;
  operationQueue()->addOperationWithBlock([stats, buffer, context, canvasSize] {
    stats->snapshotAdd(context, canvasSize, false);
    buffer->unlockModified(false);
  });
}
