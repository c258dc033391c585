// Folder sizes and free space checked against Python's os.lstat walk and
// os.statvfs.
#include <gtest/gtest.h>

#include <fstream>

#include "documents/Util.h"
#include "platform/foundation/ns_paths.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(UtilPython, FolderSizeIsTheSumOfLstatSizes) {
  inkmoor_test::TempDir dir;
  for (int i = 0; i < 40; ++i) {
    const fs::path p = dir / ("d" + std::to_string(i % 5)) / ("e" + std::to_string(i % 3)) / ("f" + std::to_string(i));
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(size_t(i) * 977, 'z');
  }
  fs::create_directories(dir / "empty/deeper");
  fs::create_symlink("/usr/bin", dir / "d1/link");
  std::string out;
  ASSERT_EQ(inkmoor_test::runPython("import os, sys\n"
                                    "root = sys.argv[1]; total = 0\n"
                                    "for base, dirs, files in os.walk(root):\n"
                                    "    for n in dirs + files: total += os.lstat(os.path.join(base, n)).st_size\n"
                                    "print(total)\n",
                                    dir.path().string(), &out),
            0)
      << out;
  EXPECT_EQ(std::to_string(Util::folderSize(dir.path().string())) + "\n", out);
}

TEST(UtilPython, FreeSpaceAgreesWithStatvfs) {
  inkmoor_test::TempDir home;
  ns_container_set_path(home.path().string());
  const uint64_t ours = Util::freeDiskspace();
  std::string out;
  ASSERT_EQ(inkmoor_test::runPython("import os, sys\ns = os.statvfs(sys.argv[1])\nprint(s.f_bavail * s.f_frsize)\n",
                                    Util::getPublicDocsDir(), &out),
            0);
  ns_container_set_path("");
  const double theirs = std::stod(out);
  EXPECT_GT(ours, 0u);
  EXPECT_NEAR(double(ours), theirs, 256.0 * 1024 * 1024);  // others write to the same disk meanwhile
}

}  // namespace
