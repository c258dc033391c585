#pragma once
// What the migration tests share: a fresh container per test with the
// preset store installed (recording which brush thumbnails it was asked to
// clear), a progress display that records its calls, a count of the
// notifications the migrations post, file helpers and a snapshot of a
// folder (sizes, modification times and bytes) to show that nothing moved.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "brushes/Brush.h"
#include "brushes/settings/BrushPresetStore.h"
#include "documents/IMDocumentProgress.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Util.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/metal/metal.h"
#include "tests/support/test_support.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"

namespace migrations_test {

namespace fs = std::filesystem;

// Every call of the progress display, as text.
class RecordingProgress : public IMDocumentProgress::Presenter {
 public:
  void show(const std::shared_ptr<UIView>&, const std::string& label, bool fullScreen) override {
    calls.push_back("show " + label + (fullScreen ? " full" : ""));
  }
  void setProgress(float progress) override {
    calls.push_back("progress " + std::to_string(progress));
    last = progress;
  }
  void remove(bool animated) override { calls.push_back(animated ? "remove animated" : "remove"); }
  std::vector<std::string> calls;
  float last = -1;
};

// The installed store, with the brush presets whose thumbnails were
// cleared in order.
class RecordingStore : public BrushPresetStore {
 public:
  explicit RecordingStore(std::shared_ptr<BrushPresetStore> inner) : inner_(std::move(inner)) {}
  NSAny settingsForPreset(const std::string& p) override { return inner_->settingsForPreset(p); }
  std::string pathForNewPreset(const std::string& n, const std::string& t) override {
    return inner_->pathForNewPreset(n, t);
  }
  void cacheSetRecentlyUsed(const std::string& p) override { inner_->cacheSetRecentlyUsed(p); }
  bool cacheGetStarred(const std::string& p, int t) override { return inner_->cacheGetStarred(p, t); }
  void cacheSetStarred(bool s, const std::string& p, int t) override { inner_->cacheSetStarred(s, p, t); }
  void cachePersist() override { inner_->cachePersist(); }
  void clearThumbForPreset(const std::string& p) override {
    cleared.push_back(fs::path(p).filename().string());
    inner_->clearThumbForPreset(p);
  }
  void cachePreviewInvalidate(const std::string& p) override { inner_->cachePreviewInvalidate(p); }
  std::shared_ptr<BrushPreviewer> makePreviewer(CGRect f) override { return inner_->makePreviewer(f); }
  void alertSaveFailed() override { inner_->alertSaveFailed(); }
  std::vector<std::string> cleared;

 private:
  std::shared_ptr<BrushPresetStore> inner_;
};

// One file's size, modification time (ns) and bytes.
struct FileState {
  uintmax_t size = 0;
  int64_t mtime = 0;
  std::string bytes;
  bool operator==(const FileState&) const = default;
};
using Snapshot = std::map<std::string, FileState>;

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes of a data value as text.
inline std::string text(const NSAny& data) { return std::string(data.bytes().begin(), data.bytes().end()); }

inline void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Sets a file's modification time (seconds since 1970).
inline void setModified(const fs::path& path, time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline Snapshot snapshot(const fs::path& root) {
  Snapshot s;
  if (!fs::exists(root)) return s;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    lstat(e.path().c_str(), &st);
    FileState f;
    f.mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (e.is_regular_file()) {
      f.size = e.file_size();
      f.bytes = readFile(e.path());
    }
    s[fs::relative(e.path(), root).string()] = f;
  }
  return s;
}

class MigrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ns_container_set_path(home_.path().string());
    NSUserDefaults::resetStandardUserDefaults();
    SketchSaveSlots::resetSharedSlots();
    ToolPresets::resetCaches();
    ToolPresets::install();
    store_ = std::make_shared<RecordingStore>(BrushPresetStore::shared());
    BrushPresetStore::setShared(store_);
    progress_ = std::make_shared<RecordingProgress>();
    IMDocumentProgress::setPresenter(progress_);
    auto center = NSNotificationCenter::defaultCenter();
    for (const char* name : {IMPresetImportedNotification, IMAppSaveMigrationNotification})
      center->addObserver(owner_, name, NSAny(), [this, name](const NSNotification&) { ++posted_[name]; });
  }
  void TearDown() override {
    im_run_loop_drain();
    MTLWaitUntilIdle();
    NSNotificationCenter::defaultCenter()->removeObserver(owner_.get());
    Brush::sharedSelect(nullptr);
    IMDocumentProgress::setPresenter(nullptr);
    BrushPresetStore::setShared(nullptr);
    ToolPresets::resetCaches();
    SketchSaveSlots::resetSharedSlots();
    NSUserDefaults::resetStandardUserDefaults();
    ns_container_set_path("");
  }

  fs::path privateDir() const { return Util::getPrivateDocsDir(); }
  fs::path publicDir() const { return Util::getPublicDocsDir(); }
  fs::path brushPresets() const { return privateDir() / "Presets" / "Brush"; }
  fs::path bundlePresets() const { return inkmoor_test::sourceDir() / "resources" / "Presets" / "Brush"; }
  int posted(const std::string& name) { return posted_[name]; }
  // Runs the main loop until the notification was posted `count` times.
  bool waitFor(const std::string& name, int count = 1) {
    return im_run_loop_run_until([&] { return posted_[name] >= count; }, 60);
  }

  inkmoor_test::TempDir home_;
  std::shared_ptr<RecordingStore> store_;
  std::shared_ptr<RecordingProgress> progress_;
  std::shared_ptr<int> owner_ = std::make_shared<int>(0);
  std::map<std::string, int> posted_;
};

}  // namespace migrations_test
