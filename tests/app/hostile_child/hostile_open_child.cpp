// Opens something hostile the way the application does and reports what
// it cost, on a device whose layer memory is 64 MB (the 64 MB the test
// allows). Usage, with INKMOOR_HOME naming the container:
//   hostile_open_child import FILE    import into a new slot, then open it
//   hostile_open_child archive FILE   read every member of a zip archive
//   hostile_open_child start          the start-up reads: preferences, the
//                                     version record, the library, the
//                                     autosave, then every slot opened
//   hostile_open_child hold-store S   a second program holding the library
//                                     store's write lock for S seconds
//                                     (prints "held" once it holds it)
// Prints "outcome: ...", "peak_kb: N" (peak resident memory above the
// moment before the operation) and "seconds: S".
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "canvas/SketchView.h"
#include "documents/IMZip.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Util.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/metal/metal_execution.h"
#include "platform/foundation/ns_user_defaults.h"
#include "util/device.h"

namespace {

long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return 0;
}

// Opens the slot in a canvas as the gallery does; its outcome.
std::string open_slot(const std::shared_ptr<SketchView>& canvas, const std::shared_ptr<Slot>& slot) {
  bool done = false;
  canvas->loadFromObject(slot, false, [&done] { done = true; });
  if (!im_run_loop_run_until([&done] { return done; }, 600)) return "open never finished";
  return canvas->lastLoadRefused() ? "open refused" : "opened";
}

std::string import_file(const std::shared_ptr<SketchView>& canvas, const std::string& path) {
  NSErrorPtr error;
  const NSAny uuid = SketchSaveSlots::importToSlotFromFile(path, NSAny(), NSAny(), false, nullptr, &error);
  if (!uuid.isString()) return "refused: " + (error ? error->localizedDescription() : std::string("no reason"));
  im_run_loop_drain();  // the record is made on the main queue
  const auto slot = SketchSaveSlots::sharedSlots()->slotWithId(uuid.string());
  return "imported " + uuid.string() + ", " + (slot ? open_slot(canvas, slot) : "no record");
}

std::string read_archive(const std::string& path) {
  const auto zip = IMZip::zipFromFile(path);
  if (!zip) return "refused";
  size_t read = 0;
  for (const IMZipEntry& entry : zip->entries()) read += zip->dataForFile(entry.name).isData();
  return "read " + std::to_string(read) + " members";
}

// Whether a slot folder is there for orphan recovery to bring back.
bool has_slot_folders() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(Util::getPrivateDocsDir(), ec))
    if (e.path().filename().string().size() == 36) return true;
  return false;
}

std::string start(const std::shared_ptr<SketchView>& canvas) {
  NSUserDefaults::standardUserDefaults()->boolForKey("undo_persist");
  Util::migrateDocumentsWithRootView(nullptr);
  SketchSaveSlots::queryAllSketchSlots();
  SketchSaveSlots::checkForOrphans();
  if (has_slot_folders())
    im_run_loop_run_until([] { return !SketchSaveSlots::queryAllSketchSlots().empty(); }, 60);
  const auto slots = SketchSaveSlots::queryAllSketchSlots();
  canvas->loadFromAutoSaveAsync(false);
  im_run_loop_drain();
  std::string outcome = "started with " + std::to_string(slots.size()) + " slots";
  for (const auto& slot : slots) outcome += ", " + open_slot(canvas, slot);
  return outcome;
}

}  // namespace

// Holds the write lock of the library store as another program would.
int hold_store(double seconds) {
  sqlite3* db = nullptr;
  if (sqlite3_open((Util::getPrivateDocsDir() + "/slots.db").c_str(), &db) != SQLITE_OK) return 3;
  sqlite3_busy_timeout(db, 10000);
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return 4;
  std::printf("held\n");
  std::fflush(stdout);
  usleep(useconds_t(seconds * 1e6));
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string op = argv[1];
  if (op == "hold-store" && argc == 3) return hold_store(std::atof(argv[2]));
  im_set_main_thread();
  set_memory_overrides(64, 0, 0);
  NSUserDefaults::standardUserDefaults()->registerDefaults(NSAny::dictionary({{"undo_persist", true}}));
  auto canvas = SketchView::create();
  canvas->setAutoSaveEnabled(false);
  im_run_loop_drain();
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const long base = status_kb("VmRSS:");
  const auto t0 = std::chrono::steady_clock::now();
  std::string outcome;
  if (op == "import" && argc == 3) outcome = import_file(canvas, argv[2]);
  else if (op == "archive" && argc == 3) outcome = read_archive(argv[2]);
  else if (op == "start") outcome = start(canvas);
  else return 2;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("outcome: %s\npeak_kb: %ld\nseconds: %.3f\n", outcome.c_str(), status_kb("VmHWM:") - base, seconds);
  std::fflush(stdout);
  canvas.reset();
  im_run_loop_drain();
  MTLWaitUntilIdle();  // no pass may run on while statics go
  return 0;
}
