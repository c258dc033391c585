// The usage page against outside tools: every byte figure is the sum of
// the sizes find(1) lists below the folder (every entry, links as
// themselves), which is also du's apparent size less the folder's own
// entry; free space agrees with df. The page is written as a PNG for a
// person to look at.
#include <gtest/gtest.h>

#include "platform/uikit/UIViewRenderer.h"
#include "tests/documents/screens/usage_page_fixture.h"

namespace {

using inkmoor_test::runCommand;

uint64_t commandNumber(const std::string& command) {
  std::string out;
  EXPECT_EQ(runCommand(command, &out), 0) << command << "\n" << out;
  return std::stoull(out.empty() ? "0" : out);
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Sizes find(1) gives for everything below the folders; 0 when missing.
uint64_t findSum(const std::vector<std::string>& folders) {
  uint64_t total = 0;
  for (const auto& folder : folders) {
    if (!std::filesystem::exists(folder)) continue;
    total += commandNumber("find " + quoted(folder) + " -mindepth 1 -printf '%s\\n' | awk '{s += $1} END {print s + 0}'");
  }
  return total;
}

// Apparent size du(1) gives for the folders, without their own entries.
uint64_t duSum(const std::vector<std::string>& folders) {
  uint64_t total = 0;
  for (const auto& folder : folders) {
    if (!std::filesystem::exists(folder)) continue;
    total += commandNumber("du -sb " + quoted(folder) + " | cut -f1") - commandNumber("stat -c %s " + quoted(folder));
  }
  return total;
}

TEST_F(UsagePageTest, FiguresAreTheSizesFindAndDuGiveAndFreeSpaceIsDfs) {
  fillFolders();
  const auto f = IMUsageStats::folders();
  std::filesystem::create_symlink("/usr/bin", f.caches[1] + "/link");  // counted as the link itself
  std::filesystem::create_directories(f.shared + "/empty/deeper");
  auto page = openMeasured();
  const NSAny scope = page->scope();
  const struct {
    const char* key;
    std::vector<std::string> folders;
  } cases[] = {{"sketchBytes", {f.sketches}}, {"iTunes", {f.shared}},   {"tempBytes", {f.temporary}},
               {"brushBytes", {f.brushes}},   {"cacheBytes", f.caches}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const uint64_t ours = scope[c.key].unsignedLongLongValue();
    EXPECT_GT(ours, 0u);
    EXPECT_EQ(ours, findSum(c.folders));
    EXPECT_EQ(ours, duSum(c.folders));
  }
  // Files alone (find -type f) are part of it; the rest is the folders' own entries.
  EXPECT_EQ(commandNumber("find " + quoted(f.brushes) + " -type f -printf '%s\\n' | awk '{s += $1} END {print s + 0}'"),
            700u);
  const double df = double(commandNumber("df -B1 --output=avail " + quoted(f.shared) + " | tail -1"));
  EXPECT_NEAR(double(scope["free"].unsignedLongLongValue()), df, 256.0 * 1024 * 1024);  // others write meanwhile
}

TEST_F(UsagePageTest, PageAsAPersonSeesIt) {
  fillFolders();
  openMeasured();
  im_run_loop_run_until([] { return false; }, 1);
  window_->layoutIfNeeded();
  const std::string png = inkmoor_test::outputPath("usage-page.png");
  ASSERT_TRUE(UIViewWritePNG(window_, png));
  std::string out;
  ASSERT_EQ(inkmoor_test::runPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
                                    "print(im.format)\n",
                                    png, &out),
            0)
      << out;
  EXPECT_EQ(out, "PNG\n");
}

}  // namespace
