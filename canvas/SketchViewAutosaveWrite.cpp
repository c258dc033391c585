// Writing the autosave: the layers' changed tiles, then the `autosave`
// list, then (synchronous autosave only) the history; the tile files no
// layer uses any more go later (AutosaveSweeper). Nothing the previous list
// names is touched until the new list is in place, and a history counts as
// belonging to the list only once both are written: the list goes out with
// "undo-history" NO, the history is saved in one transaction, and only
// then is the list written again with YES. A kill at any moment leaves a
// list whose tiles and history belong to it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "brushes/settings/BrushSettingsBase.h"
#include "canvas/AutosaveSweeper.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewSlot.h"
#include "canvas/autosave_list.h"
#include "canvas/autosave_list_bytes.h"
#include "canvas/tra_manager.h"
#include "platform/base/im_log.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/foundation/ns_user_defaults.h"
#include "raster/IMFileFlushes.h"
#include "raster/IMIdManager.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTiledAhead.h"
#include "raster/SketchLayerTile.h"
#include "util/network_caches.h"

namespace {

// Ids of files above this are never marked, so that handing out ids never
// runs into the top of the id range.
constexpr uint64_t kMaxMarkedStaleId = 0x7FFFFFFF;

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

// Marks the ids of the tile files in the folder, so that no new tile takes
// the name of a file the list on disk may name (ids above the limit are
// left unmarked; no file keeps such a name past the next sweep).
void markFolderIds(const std::string& folder, IMIdManager& ids) {
  for (const std::string& name : folderEntries(folder)) {
    const uint64_t tileId = autosave_tile_file_id(name);
    if (tileId && tileId <= kMaxMarkedStaleId) ids.markIdUsed(uint32_t(tileId));
  }
}

// The ids other than 0 in `ids`, sorted.
std::vector<uint32_t> namedIds(const std::vector<uint32_t>& ids) {
  std::vector<uint32_t> named;
  named.reserve(ids.size());
  for (const uint32_t tileId : ids)
    if (tileId) named.push_back(tileId);
  std::sort(named.begin(), named.end());
  return named;
}

// `run` (sorted) merged into `named` (sorted).
void mergeNamed(std::vector<uint32_t>& named, const std::vector<uint32_t>& run) {
  const auto middle = named.insert(named.end(), run.begin(), run.end());
  std::inplace_merge(named.begin(), middle, named.end());
}

// The folder as a real folder: made when missing; a link standing in its
// place is removed (never what it points to) and the folder made. False
// when anything else stands there or it cannot be made.
bool realFolder(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    if (!S_ISLNK(st.st_mode) || ::unlink(folder.c_str()) != 0) return false;
    im_log("The autosave folder was a link; a folder takes its place");
  }
  return ::mkdir(folder.c_str(), 0755) == 0;
}

// The list, replacing the one before whole. It goes over a kept older list
// that no power cut can bring back when there is one
// (AutosaveSweeper::listScratch), else into a new temporary file, and its
// bytes are on the disk before it takes the name: without a journal the
// folder's block holding the name may reach the disk at any moment after
// the exchange, and a recovery reads whatever bytes that name then finds.
// Unflushed, they could be the kept file's older list, naming tile files
// since written over with other tiles, or a cut list; the recovery would
// show a wrong drawing or none. The name itself is flushed later, by the
// sweep. `entries` end with the history's mark.
//
// With `tiles`, the list's flush goes out with the tile files still
// waiting there, and the exchange waits for all of them: the list takes
// its name only once every flush ended well, so whenever the folder's
// block reaches the disk, the name finds a whole list whose tiles are all
// there. Until then the name keeps the list before, whose files nothing
// here wrote over (new tiles go over spares no list a power cut could
// bring back names, the list over a kept file no such list is in).
bool writeList(std::vector<std::pair<std::string_view, const AutosaveListPiece*>>& entries, bool undoHistory,
               const std::string& folder, struct stat& written, IMFileFlushes* tiles) {
  static const AutosaveListPiece kWithHistory(NSAny::boolean(true)), kWithoutHistory(NSAny::boolean(false));
  entries.back() = {"undo-history", undoHistory ? &kWithHistory : &kWithoutHistory};
  NSBytes bytes;
  if (!autosave_list_bytes(entries, bytes)) return false;
  AutosaveSweeper& sweeper = AutosaveSweeper::shared();
  const std::string path = folder + "/autosave", scratch = sweeper.listScratch(folder);
  NSFileReplacement replacement;
  bool ok = ns_data_replacement_write(bytes, path, scratch, replacement);
  if (ok) {
    IMFileFlushes own;
    IMFileFlushes& flushes = tiles ? *tiles : own;
    bool flushed = false;
    flushes.addFile(replacement.fd, flushed);
    const bool all = flushes.flush();
    ok = ns_data_replacement_finish(replacement, all && flushed, &written);
  }
  sweeper.listReplaced(scratch, ok);
  return ok;
}

}  // namespace

// Layer `i`'s new tiles written (the last of them waiting in `flushes`)
// and its map in _autosaveMaps[i]: the one
// kept from the last autosave while the layer has the same saved tiles,
// else made from the tiles' ids.
bool SketchView::saveLayerMap(const SketchAutoSavePrep& prep, uint32_t i, const std::string& folder,
                              IMIdManager& ids, IMFileFlushes& flushes) {
  IMLayer& layer = *prep.layers[i];
  const IMLayerSaveTiles& tiles = prep.tiles[i];
  AutosaveLayerMap& kept = _autosaveMaps[i];
  if (!kept.piece.empty() && kept.size.width == layer.size().width && kept.size.height == layer.size().height &&
      kept.tileSize == layer.tileSize() && kept.format == _autosaveFormat && tiles.unsaved.empty() &&
      tiles.ids == kept.tileIds)
    return true;
  kept = AutosaveLayerMap{layer.size(), layer.tileSize(), _autosaveFormat, {}, {}, {}};
  std::vector<uint32_t> placed = tiles.ids;
  const uint32_t columns = uint32_t(std::max(layer.xTiles(), 0));
  const bool resized = placed.size() != size_t(columns) * size_t(std::max(layer.yTiles(), 0));
  const bool none = tiles.unsaved.empty() && std::all_of(placed.begin(), placed.end(), [](uint32_t id) { return !id; });
  if (resized || none) {
    // No tiles to write, an empty map.
    kept.piece = AutosaveListPiece(NSAny::dictionary());
    kept.tileIds = std::move(placed);
    return !kept.piece.empty();
  }
  std::vector<SketchLayerTile*> unsaved;
  unsaved.reserve(tiles.unsaved.size());
  for (const auto& tile : tiles.unsaved) unsaved.push_back(tile.get());
  IMLayerTiledAhead* const ahead = prep.ahead && prep.ahead->options() == _autosaveFormat ? prep.ahead.get() : nullptr;
  if (!layer.writeUnsavedTiles(folder, unsaved, _autosaveFormat, ids, ahead, &flushes)) return false;
  for (size_t k = 0; k < unsaved.size(); ++k) placed[tiles.places[k]] = unsaved[k]->tileId();
  kept.piece = AutosaveListPiece::tileMap(kept.size.width, kept.size.height, kept.tileSize, placed, columns);
  kept.named = namedIds(placed);
  kept.tileIds = std::move(placed);
  return !kept.piece.empty();
}

bool SketchView::autoSaveOperationWithPreps(const SketchAutoSavePrep& prep, bool includeUndos) {
  const std::string folder = autosaveFolder();
  if (!realFolder(folder)) {
    autoSaveFailed(true);
    return false;
  }
  // The list's values in its order; the layers' maps are kept pieces. A
  // nil value is left out, as a dictionary leaves it out.
  std::vector<std::pair<std::string_view, const AutosaveListPiece*>> list;
  std::deque<AutosaveListPiece> values;
  const auto add = [&](std::string_view key, const NSAny& value) {
    if (!value.isNil()) list.emplace_back(key, &values.emplace_back(value));
  };
  if (const std::string key = autosave_format_key(_autosaveFormat); !key.empty()) add("format", NSAny::string(key));
  IMIdManager ids;
  std::vector<uint32_t> inUse;
  for (const IMLayerSaveTiles& tiles : prep.tiles) {
    for (const uint32_t tileId : tiles.ids)
      if (tileId) inUse.push_back(tileId);
    // Changed tiles an earlier save of the same record wrote.
    for (const auto& tile : tiles.unsaved)
      if (const uint32_t tileId = tile->tileId()) inUse.push_back(tileId);
  }
  std::sort(inUse.begin(), inUse.end());
  ids.markIdsUsed(inUse);
  AutosaveSweeper& sweeper = AutosaveSweeper::shared();
  if (!sweeper.prepare(folder, ids)) markFolderIds(folder, ids);
  std::vector<uint32_t> named;
  // Tile files whose flush goes out with the list's (a save given up on
  // flushes them as it returns).
  IMFileFlushes tileFlushes;
  _autosaveMaps.resize(prep.layers.size());
  for (uint32_t i = 0; i < prep.layers.size(); ++i) {
    if (!saveLayerMap(prep, i, folder, ids, tileFlushes)) {
      sweeper.forget();
      autoSaveFailed(true);
      return false;
    }
    mergeNamed(named, _autosaveMaps[i].named);
    if (prep.layers[i]->changeIndex() != prep.startChangeSequence[i]) {
      sweeper.forget();
      autoSaveFailed(false);
      return false;
    }
  }
  std::vector<std::string> layerKeys(prep.layers.size());
  for (uint32_t i = 0; i < prep.layers.size(); ++i) {
    layerKeys[i] = std::to_string(i);
    list.emplace_back(layerKeys[i], &_autosaveMaps[i].piece);
  }
  if (prep.slotId) add("id", NSAny::string(*prep.slotId));
  add("changes", NSAny::boolean(prep.changes));
  add("stats", prep.stats);
  add("settings", prep.settings);
  list.emplace_back("undo-history", nullptr);
  struct stat written {};
  if (!writeList(list, false, folder, written, &tileFlushes)) {
    sweeper.forget();
    autoSaveFailed(true);
    return false;
  }
  if (includeUndos && NSUserDefaults::standardUserDefaults()->boolForKey("undo_persist")) {
    const std::string db = folder + "/actions.db";
    if (!tra_manager_store_bind(_undoManager, db.c_str()) || !tra_manager_save(_undoManager, true) ||
        !writeList(list, true, folder, written, nullptr)) {
      sweeper.forget();
      autoSaveFailed(true);
      return false;
    }
  }
  sweeper.listWritten(folder, written, std::move(named), ids.written());
  if (const auto& library = SketchViewSlotLibrary::shared()) library->deleteLegacyAutosave();
  return true;
}

// The change mark goes up again on the main thread (after the timer's own
// reset), so the next tick writes what this one could not; with `notify`
// (a write failed) the caches are emptied and the drawing screen told.
void SketchView::autoSaveFailed(bool notify) {
  auto raise = [notify](SketchView& view) {
    view._changedSinceAutoSave |= 1u;
    if (!notify) return;
    im_log("Autosave failed");
    clear_network_caches();
    NSNotificationCenter::defaultCenter()->postNotificationName(
        IMAppDesktopNotification, NSAny::string("Autosave failed. Free some storage space to prevent data loss."));
  };
  if (im_is_main_thread()) return raise(*this);
  std::weak_ptr<UIResponder> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, raise] {
    if (auto view = weak.lock()) raise(static_cast<SketchView&>(*view));
  });
}

bool SketchView::autoSave() {
  if (auto settings = getBrushSettings()) settings->settingsSave();
  flushQueue();
  if (_canvasSize.width <= 0 || _canvasSize.height <= 0) return false;
  if (_changedSinceAutoSave != 0) {
    _changedSinceAutoSave = 0;
  } else if (!im_is_main_thread()) {
    return false;
  }
  return autoSaveOperationWithPreps(autoSavePrep(), true);
}
