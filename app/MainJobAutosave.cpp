// The main job's autosave, used as the application uses it: the drawing
// is saved aside after each script step that changed it, and a drawing an
// earlier run left there (stopped before the library held it) is opened
// again at the next start.
#include <cstdio>
#include <filesystem>

#include "app/MainJob.h"
#include "canvas/AutosaveSweeper.h"
#include "canvas/SketchView.h"
#include "canvas/autosave_list.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_notification_center.h"

bool MainJob::recoverAutosave(SketchView& canvas) {
  if (!SketchView::autosaveExists()) return false;
  // After two loads that never finished the canvas gives up on the
  // autosave and says so.
  bool gaveUp = false;
  const auto center = NSNotificationCenter::defaultCenter();
  const auto token =
      center->addObserverForName(IMAppWumbleNotification, NSAny(), [&gaveUp](const NSNotification&) { gaveUp = true; });
  canvas.loadFromAutoSaveAsync(false);
  // The load finishes on the main queue.
  im_run_loop_drain();
  center->removeObserver(token);
  // An autosave not read whole was kept aside by the canvas: what little
  // was read does not become a slot of its own.
  return !gaveUp && canvas.autosaveLoadedWhole();
}

void MainJob::autosave(SketchView& canvas) {
  if (canvas.changedSinceAutoSave() != 0) canvas.autoSave();
}

// The list goes first: without it there is no autosave to open. The older
// lists kept beside it for the next saves to write over go with it. The
// tile files it named go as well once the canvas is closed; while it is
// open, its next autosave removes the files no layer uses.
void MainJob::forgetAutosave() {
  if (!_autosave && !_recoverAutosave) return;
  if (_canvas) _canvas->flushQueue();
  AutosaveSweeper& sweeper = AutosaveSweeper::shared();
  sweeper.wait();
  // Nothing is deleted through a link standing in the folder's place.
  if (!SketchView::autosaveFolderIsReal()) return;
  const std::string folder = SketchView::autosaveFolder();
  std::remove((folder + "/autosave").c_str());
  for (const char* kept : AutosaveSweeper::kListFiles) std::remove((folder + "/" + kept).c_str());
  sweeper.forget();
  if (_canvas) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (autosave_tile_file_id(entry.path().filename().string()) != 0) std::filesystem::remove(entry.path(), ec);
}
