// Legacy brush files from outside: the bytes are converted as one of the
// user's brush files (with the remap table) inside a scratch container,
// with a store that hands out preset folders there and no preview. Nothing
// may crash, and nothing outside the container may appear or go: a tip
// name that leaves its folder is refused.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "brushes/settings/BrushPresetStore.h"
#include "documents/Util.h"
#include "platform/foundation/ns_paths.h"

namespace fs = std::filesystem;

namespace {

// Preset folders numbered in the container's store; nothing else.
class ScratchStore : public BrushPresetStore {
 public:
  NSAny settingsForPreset(const std::string&) override { return NSAny(); }
  std::string pathForNewPreset(const std::string&, const std::string& tool) override {
    return Util::getPrivateDocsDir() + "/Presets/" + tool + "/p" + std::to_string(next_++) + ".inkmoorPreset";
  }
  void cacheSetRecentlyUsed(const std::string&) override {}
  bool cacheGetStarred(const std::string&, int) override { return false; }
  void cacheSetStarred(bool, const std::string&, int) override {}
  void cachePersist() override {}
  void clearThumbForPreset(const std::string&) override {}
  void cachePreviewInvalidate(const std::string&) override {}
  std::shared_ptr<BrushPreviewer> makePreviewer(CGRect) override { return nullptr; }
  void alertSaveFailed() override {}

 private:
  int next_ = 0;
};

char g_container[] = "/tmp/inkmoor-fuzz-brush-XXXXXX";

// Made on first use, removed at exit.
fs::path container() {
  static const bool made = [] {
    if (!mkdtemp(g_container)) std::abort();
    ns_container_set_path(g_container);
    BrushPresetStore::setShared(std::make_shared<ScratchStore>());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(g_container, ec);
    });
    return true;
  }();
  (void)made;
  return g_container;
}

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path home = container();
  const fs::path sentinel = home.parent_path() / (home.filename().string() + "-outside");
  write(sentinel, "outside");
  const fs::path brush = fs::path(Util::getPrivateDocsDir()) / "BrushSettings" / "fuzz.brush";
  write(brush, std::string(reinterpret_cast<const char*>(data), size));
  write(fs::path(Util::getPublicDocsDir()) / "CustomBrushes" / "01-hardRound.png", "tip");
  Util::migrateBrush(brush.string(), nullptr, Util::legacyBrushRemap());
  if (!fs::exists(sentinel)) std::abort();
  fs::remove(sentinel);
  fs::remove_all(fs::path(Util::getPrivateDocsDir()) / "Presets");
  fs::remove_all(fs::path(Util::getPrivateDocsDir()) / "BrushSettings");
  return 0;
}
