// New slots saved through a hidden folder renamed into place (see the header).
#include "app/LibrarySave.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "canvas/SketchView.h"
#include "canvas/SketchViewSlot.h"
#include "documents/IMSketchFileWriter.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Util.h"
#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_part_file.h"
#include "platform/foundation/ns_paths.h"
#include "util/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnfinishedPrefix = ".saving-";

// A slot on any folder, keeping the writer it hands out so the caller can
// ask whether every member was written.
class FolderSlot : public SketchViewSlot {
 public:
  FolderSlot(std::string uuid, std::string folder) : uuid_(std::move(uuid)), folder_(std::move(folder)) {}
  std::string uuid() const override { return uuid_; }
  void setChanged(const NSAny&) override {}
  std::shared_ptr<SketchViewSlotWriter> sketchWriter() const override {
    auto writer = std::make_shared<IMSketchFileWriter>(folder_, IMSketchFileWriter::kFormatFolder);
    writer->setAlertsOnFailure(false);  // the canvas's save shows its own
    writer_ = writer;
    return writer_;
  }
  NSData loadLayerData(int index) const override { return read(std::to_string(index) + ".png"); }
  NSData loadPrefsData() const override { return read("settings.plist"); }
  NSData loadStatsData() const override { return read("stats"); }
  bool failed() const { return !writer_ || writer_->writeFailed(); }

 private:
  NSData read(const std::string& name) const { return ns_data_with_contents_of_file(folder_ + "/" + name); }

  std::string uuid_, folder_;
  mutable std::shared_ptr<SketchViewSlotWriter> writer_;
};

bool sync_path(const fs::path& path, bool folder) {
  const int fd = ::open(path.c_str(), (folder ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Every file of the folder, then the folder itself, reach the disk.
bool sync_folder(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file() && !sync_path(entry.path(), false)) return false;
  return !ec && sync_path(folder, true);
}

bool save_into(SketchView& canvas, const std::shared_ptr<FolderSlot>& slot, std::string* error) {
  bool done = false;
  canvas.saveToObject(slot, [&done] { done = true; });
  if (!im_run_loop_run_until([&done] { return done; }, 300)) {
    *error = "the save did not finish";
    return false;
  }
  // The canvas knows of layers that never reached the writer (their PNG
  // could not be made); the writer of members it could not write.
  if (!canvas.lastSaveSucceeded() || slot->failed()) {
    *error = "a file of the drawing could not be written";
    return false;
  }
  return true;
}

std::shared_ptr<Slot> fail(const fs::path& folder, std::string* error, const std::string& why) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (error) *error = why;
  return nullptr;
}

}  // namespace

std::string library_next_title(const std::string& stem) {
  const auto slots = SketchSaveSlots::queryAllSketchSlots();
  for (size_t n = 1;; ++n) {
    const std::string title = stem + " " + std::to_string(n);
    bool taken = false;
    for (const auto& slot : slots) taken = taken || (slot->title().isString() && slot->title().string() == title);
    if (!taken) return title;
  }
}

void library_remove_unfinished_saves() {
  for (const std::string& folder :
       {Util::getPrivateDocsDir(), documents_directory_path(), ns_preferences_directory(), NSTemporaryDirectory()})
    ns_part_files_remove_stale(folder);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(Util::getPrivateDocsDir(), ec)) {
    if (!entry.path().filename().string().starts_with(kUnfinishedPrefix)) continue;
    std::error_code removeError;
    fs::remove_all(entry.path(), removeError);
  }
}

std::shared_ptr<Slot> library_save_new_slot(SketchView& canvas, const std::string& title, std::string* error) {
  auto slots = SketchSaveSlots::sharedSlots();
  const std::string uuid = uuid_string_create();
  const fs::path docs = Util::getPrivateDocsDir();
  const fs::path staged = docs / (kUnfinishedPrefix + uuid), folder = docs / uuid;
  canvas.setTitle(title);
  auto slot = std::make_shared<FolderSlot>(uuid, staged.string());
  std::string why;
  if (!save_into(canvas, slot, &why)) return fail(staged, error, why);
  if (!sync_folder(staged)) return fail(staged, error, "the drawing could not be flushed to disk");
  std::error_code ec;
  fs::rename(staged, folder, ec);
  if (ec || !sync_path(docs, true)) return fail(staged, error, "the slot folder could not be put in place");
  auto record = slots->newSlotWithId(uuid);
  record->setTitle(NSAny::string(title));
  NSErrorPtr saveError;
  if (!slots->context()->save(&saveError)) {
    slots->context()->deleteObject(record);
    return fail(folder, error, "the library could not record the slot");
  }
  return record;
}
