// The canvas's PSD export around the writer: the progress it reports, a
// target replaced only by a complete file (keeping its permissions), paths
// that cannot be created, and a write refused under a file-size limit,
// which leaves the target as it was and no stray file beside it.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "tests/canvas/sketch_view_fixture.h"

namespace {

namespace fs = std::filesystem;

class PsdExportTest : public SketchViewTest {
 protected:
  // Layers 0, 2 and 3 of the five hold pixels (3 is noise, so that the
  // file is far larger than a few kilobytes).
  void paintThreeLayers() {
    canvas_ = SketchView::create();
    paint(*canvas_->getLayer(0), CGRectMake(0, 0, 320, 240), 0xffe0e0d0u);
    paint(*canvas_->getLayer(2), CGRectMake(40, 30, 100, 80), 0x80000080u);
    std::vector<uint32_t> noise(320 * 240);
    std::mt19937 rng(3);
    for (auto& px : noise) px = rng() | 0xff000000u;
    canvas_->getLayer(3)->setBits(noise.data(), CGRectMake(0, 0, 320, 240));
  }
  std::string exportFolder() {
    fs::create_directories(home_.path() / "out");
    return (home_.path() / "out").string();
  }
  bool exportTo(const std::string& path) {
    return canvas_->exportPSDFilename(path, [this](float f) { progress_.push_back(f); });
  }
  std::vector<float> progress_;
};

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

TEST_F(PsdExportTest, ReplacesTheTargetAndReportsProgressPerLayer) {
  paintThreeLayers();
  const std::string folder = exportFolder(), path = folder + "/drawing.psd";
  std::ofstream(path) << "an older file";
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(exportTo(path));
  // Painted layers 0 to 2 of a canvas of 5 layers, then the composite.
  EXPECT_EQ(progress_, (std::vector<float>{0.0f, 1.0f / 6, 2.0f / 6, 5.0f / 6, 1.0f}));
  EXPECT_EQ(contents(path).substr(0, 4), "8BPS");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(entries(folder), std::vector<std::string>{"drawing.psd"});
}

// A folder that does not exist, and a target that is a folder (left with
// what it holds): nothing written, no progress, no stray file.
TEST_F(PsdExportTest, PathThatCannotBeCreatedLogsAndReportsNothing) {
  paintThreeLayers();
  const std::string folder = exportFolder();
  fs::create_directories(folder + "/taken.psd/inside");
  for (const std::string& path : {(home_.path() / "missing" / "a.psd").string(), folder + "/taken.psd"}) {
    progress_.clear();
    EXPECT_FALSE(exportTo(path));
    EXPECT_TRUE(logged("Error creating file " + path)) << path;
    EXPECT_TRUE(progress_.empty()) << path;
  }
  EXPECT_TRUE(fs::is_directory(folder + "/taken.psd/inside"));
  EXPECT_EQ(entries(folder), std::vector<std::string>{"taken.psd"});
}

// In a child (which the limit would otherwise outlive) the export fails
// under a 16 KB file-size limit. The child checks the folder itself, since
// it runs this test again from the start in a folder of its own, and says
// on standard error what went wrong.
TEST_F(PsdExportTest, WriteFailureLeavesTheTargetAsItWas) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool older : {false, true}) {
    paintThreeLayers();
    const std::string folder = exportFolder(), path = folder + "/limited.psd";
    fs::remove(path);
    if (older) std::ofstream(path) << "an older file";
    const std::vector<std::string> before = entries(folder);
    auto fault = [&]() -> const char* {
      signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit = {16384, 16384};
      setrlimit(RLIMIT_FSIZE, &limit);
      if (exportTo(path)) return "the export reported success";
      if (!logged("Error writing file " + path)) return "nothing logged";
      if (!progress_.empty() && progress_.back() >= 1.0f) return "progress reached 1.0";
      if (older ? contents(path) != "an older file" : fs::exists(path)) return "the target changed";
      if (entries(folder) != before) return "a stray file was left";
      return nullptr;
    };
    auto child = [&] {
      const char* message = fault();
      if (message) std::fprintf(stderr, "%s\n", message);
      fs::remove_all(home_.path());
      _exit(message ? 1 : 0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "") << (older ? "over an older file" : "no file before");
  }
}

}  // namespace
