// The application's folders follow its container; folder clearing, sizes,
// moves and the cache clean-up on real folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "documents/Util.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_paths.h"
#include "util/network_caches.h"
#include "tests/support/test_support.h"

namespace {

TEST(Util, PublicDocsDirIsTheContainersDocumentsFolder) {
  inkmoor_test::TempDir home;
  ns_container_set_path(home.path().string());
  std::string docs = Util::getPublicDocsDir();
  EXPECT_EQ(std::filesystem::path(docs), home.path() / "Documents");
  EXPECT_TRUE(std::filesystem::is_directory(docs));
  EXPECT_EQ(docs.find('~'), std::string::npos);
  ns_container_set_path("");
}

}  // namespace

namespace {

namespace fs = std::filesystem;

void touch(const fs::path& p, size_t bytes = 10) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

// Every test runs in its own container.
class UtilFiles : public ::testing::Test {
 protected:
  void SetUp() override { ns_container_set_path(home_.path().string()); }
  void TearDown() override { ns_container_set_path(""); }
  inkmoor_test::TempDir home_;
};

TEST_F(UtilFiles, FoldersLieInTheContainerAndExist) {
  const std::string priv = Util::getPrivateDocsDir();
  EXPECT_EQ(fs::path(priv), home_.path() / "Library" / "PrivateDocuments");
  fs::remove_all(priv);
  const std::string autosave = Util::getAutosaveDir();
  EXPECT_EQ(autosave, priv + "/autosave/");
  EXPECT_TRUE(fs::is_directory(autosave));
}

TEST_F(UtilFiles, TempFilenamesAreNewAndNotCreated) {
  const std::string a = Util::getTempFilename(), b = Util::getTempFilename();
  EXPECT_NE(a, b);
  for (const std::string& p : {a, b}) {
    EXPECT_EQ(p.rfind(NSTemporaryDirectory() + "temp_", 0), 0u) << p;
    EXPECT_EQ(p.size(), NSTemporaryDirectory().size() + 5 + 36) << p;
    EXPECT_FALSE(fs::exists(p)) << p;
  }
}

TEST_F(UtilFiles, CreatePathCases) {
  touch(home_ / "file");
  ImLogCapture log;
  EXPECT_TRUE(Util::createPath((home_ / "a/b/c").string()));
  EXPECT_TRUE(fs::is_directory(home_ / "a/b/c"));
  EXPECT_TRUE(Util::createPath((home_ / "a/b").string()));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(Util::createPath((home_ / "file/sub").string()));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].find("Error creating private docs dir: "), 0u) << log.lines()[0];
}

TEST_F(UtilFiles, MigrateMovesOnlyOntoFreeDestinations) {
  touch(home_ / "src/one", 3);
  touch(home_ / "taken/two", 4);
  Util::migrate((home_ / "missing").string(), (home_ / "dst").string());
  EXPECT_FALSE(fs::exists(home_ / "dst"));
  Util::migrate((home_ / "src").string(), (home_ / "taken").string());
  EXPECT_TRUE(fs::exists(home_ / "src/one"));
  EXPECT_FALSE(fs::exists(home_ / "taken/one"));
  Util::migrate((home_ / "src").string(), (home_ / "dst").string());
  EXPECT_TRUE(fs::exists(home_ / "dst/one"));
  EXPECT_FALSE(fs::exists(home_ / "src"));
}

TEST_F(UtilFiles, ClearAndSizeOfFolders) {
  const fs::path dir = home_ / "box";
  EXPECT_EQ(Util::folderSize(dir.string()), 0u);
  Util::folderClear(dir.string());
  EXPECT_FALSE(fs::exists(dir));
  touch(dir / "a", 100);
  touch(dir / "deep/er/b", 5000);
  touch(dir / ".hidden", 7);
  fs::create_symlink(home_ / "elsewhere-big", dir / "link");
  touch(home_ / "elsewhere-big", 1 << 20);
  EXPECT_GE(Util::folderSize(dir.string()), 5107u);
  EXPECT_LT(Util::folderSize(dir.string()), 1u << 20);  // the link is not followed
  Util::folderClear(dir.string());
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_EQ(Util::folderSize(dir.string()), 0u);
  EXPECT_TRUE(fs::exists(home_ / "elsewhere-big"));
}

TEST_F(UtilFiles, CleanUpCachesEmptiesItsFourFoldersOnly) {
  const fs::path caches = home_ / "Library/Caches";
  const std::vector<std::string> folders = Util::cacheFolders();
  ASSERT_EQ(folders.size(), 4u);
  EXPECT_EQ(fs::path(folders[0]), caches / "com.inkmoor.Inkmoor" / "nsurlcache");
  EXPECT_EQ(fs::path(folders[1]), caches / "WebKit");
  EXPECT_EQ(fs::path(folders[3]), caches / "thumbs");
  for (const std::string& f : folders) touch(fs::path(f) / "sub/entry");
  touch(caches / "com.inkmoor.Inkmoor/keep");
  touch(caches / "other/keep");
  touch(home_ / "Library/PrivateDocuments/keep");
  int cleared = 0;
  network_cache_register("test", [&] { ++cleared; });
  Util::cleanUpCaches();
  network_cache_register("test", nullptr);
  EXPECT_EQ(cleared, 1);
  for (const std::string& f : folders) EXPECT_TRUE(fs::is_directory(f) && fs::is_empty(f)) << f;
  for (const char* kept : {"Library/Caches/com.inkmoor.Inkmoor/keep", "Library/Caches/other/keep",
                           "Library/PrivateDocuments/keep"})
    EXPECT_TRUE(fs::exists(home_ / kept)) << kept;
  Util::cleanUpCaches();
  EXPECT_EQ(cleared, 1);
}

TEST_F(UtilFiles, FreeSpaceOfAMissingFolderLogsAndIsZero) {
  fs::remove_all(home_ / "Documents");
  ImLogCapture log;
  EXPECT_EQ(Util::freeDiskspace(), 0u);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].find("Error Obtaining System Storage Info: Domain = "), 0u) << log.lines()[0];
}

}  // namespace
