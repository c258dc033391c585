#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_paths.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::TempDir;

void write_text(const std::string& path, const std::string& text) {
  ASSERT_TRUE(ns_data_write_to_file(NSBytes(text.begin(), text.end()), path, false));
}

std::string read_text(const std::string& path) {
  NSAny d = ns_data_with_contents_of_file(path);
  return std::string(d.bytes().begin(), d.bytes().end());
}

TEST(NSFileManagerTest, CreateMoveCopyRemove) {
  TempDir dir;
  auto fm = NSFileManager::defaultManager();
  std::string root = dir.path().string();
  std::string deep = root + "/a/b/c";
  EXPECT_FALSE(fm->createDirectoryAtPath(deep, false));
  ASSERT_TRUE(fm->createDirectoryAtPath(deep, true));
  EXPECT_TRUE(fm->createDirectoryAtPath(deep, true));  // already there
  bool isDir = false;
  EXPECT_TRUE(fm->fileExistsAtPath(deep, &isDir));
  EXPECT_TRUE(isDir);
  write_text(deep + "/f.txt", "one");
  EXPECT_TRUE(fm->fileExistsAtPath(deep + "/f.txt", &isDir));
  EXPECT_FALSE(isDir);

  NSErrorPtr error;
  ASSERT_TRUE(fm->copyItemAtPath(root + "/a", root + "/copy", &error));
  EXPECT_EQ(read_text(root + "/copy/b/c/f.txt"), "one");
  EXPECT_FALSE(fm->copyItemAtPath(root + "/a", root + "/copy", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), NSFileWriteFileExistsError);

  write_text(root + "/g.txt", "two");
  EXPECT_FALSE(fm->moveItemAtPath(root + "/g.txt", deep + "/f.txt"));  // destination exists
  EXPECT_EQ(read_text(deep + "/f.txt"), "one");
  EXPECT_TRUE(fm->moveItemAtPath(root + "/g.txt", deep + "/g.txt"));
  EXPECT_FALSE(fm->fileExistsAtPath(root + "/g.txt"));

  EXPECT_TRUE(fm->removeItemAtPath(root + "/a"));
  EXPECT_FALSE(fm->fileExistsAtPath(deep));
  EXPECT_FALSE(fm->removeItemAtPath(root + "/a", &error));
  EXPECT_EQ(error->code(), NSFileNoSuchFileError);
}

TEST(NSFileManagerTest, ListingsAreSortedSkipHiddenAndPutParentsFirst) {
  TempDir dir;
  auto fm = NSFileManager::defaultManager();
  std::string root = dir.path().string();
  fm->createDirectoryAtPath(root + "/b/inner", true);
  fm->createDirectoryAtPath(root + "/doc.pkg/x", true);
  write_text(root + "/a.txt", "");
  write_text(root + "/.hidden", "");
  write_text(root + "/b/inner/z.png", "");
  write_text(root + "/doc.pkg/x/y", "");
  EXPECT_EQ(fm->contentsOfDirectoryAtPath(root), (std::vector<std::string>{".hidden", "a.txt", "b", "doc.pkg"}));
  EXPECT_EQ(fm->contentsOfDirectoryAtPath(root, NSDirectoryEnumerationSkipsHiddenFiles),
            (std::vector<std::string>{"a.txt", "b", "doc.pkg"}));
  EXPECT_EQ(fm->subpathsOfDirectoryAtPath(root, NSDirectoryEnumerationSkipsHiddenFiles),
            (std::vector<std::string>{"a.txt", "b", "b/inner", "b/inner/z.png", "doc.pkg", "doc.pkg/x", "doc.pkg/x/y"}));
  EXPECT_EQ(fm->subpathsOfDirectoryAtPath(root, NSDirectoryEnumerationSkipsHiddenFiles |
                                                    NSDirectoryEnumerationSkipsPackageDescendants),
            (std::vector<std::string>{"a.txt", "b", "b/inner", "b/inner/z.png", "doc.pkg"}));
  NSErrorPtr error;
  EXPECT_TRUE(fm->contentsOfDirectoryAtPath(root + "/missing", 0, &error).empty());
  EXPECT_TRUE(error);
}

TEST(NSFileManagerTest, Attributes) {
  TempDir dir;
  auto fm = NSFileManager::defaultManager();
  std::string file = (dir / "f.bin").string();
  write_text(file, "12345");
  NSAny attrs = fm->attributesOfItemAtPath(file);
  EXPECT_EQ(attrs[NSFileSize].unsignedLongLongValue(), 5u);
  EXPECT_EQ(attrs[NSFileType].string(), NSFileTypeRegular);
  EXPECT_TRUE(attrs[NSFileModificationDate].isDate());
  EXPECT_GT(attrs[NSFileModificationDate].timeIntervalSince1970(), 1.6e9);
  EXPECT_TRUE(attrs[NSFileCreationDate].isDate());
  EXPECT_EQ(fm->attributesOfItemAtPath(dir.path().string())[NSFileType].string(), NSFileTypeDirectory);
  EXPECT_TRUE(fm->attributesOfItemAtPath(file + ".missing").isNil());
  NSAny fsAttrs = fm->attributesOfFileSystemForPath(dir.path().string());
  EXPECT_GT(fsAttrs[NSFileSystemSize].unsignedLongLongValue(), 0u);
  EXPECT_LE(fsAttrs[NSFileSystemFreeSize].unsignedLongLongValue(), fsAttrs[NSFileSystemSize].unsignedLongLongValue());
}

TEST(NSDataFileDeathTest, KillBetweenTemporaryWriteAndRenameLeavesOldFile) {
  TempDir dir;
  std::string path = (dir / "settings.json").string();
  write_text(path, "old");
  EXPECT_EXIT(
      {
        ns_data_set_atomic_write_hook([](const std::string&) { _exit(7); });
        ns_data_write_to_file(NSBytes{'n', 'e', 'w'}, path, true);
      },
      testing::ExitedWithCode(7), "");
  EXPECT_EQ(read_text(path), "old");
  ASSERT_TRUE(ns_data_write_to_file(NSBytes{'n', 'e', 'w'}, path, true));
  EXPECT_EQ(read_text(path), "new");
}

TEST(NSDataFileTest, ReadFailuresGiveNilAndAnError) {
  TempDir dir;
  NSErrorPtr error;
  EXPECT_TRUE(ns_data_with_contents_of_file((dir / "missing").string(), &error).isNil());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), NSFileNoSuchFileError);
  EXPECT_TRUE(ns_data_with_contents_of_file(dir.path().string()).isNil());  // a folder
  EXPECT_FALSE(ns_data_write_to_file(NSBytes{1}, (dir / "no/such/folder/f").string(), true, &error));
  EXPECT_TRUE(ns_data_with_contents_of_file((dir / "empty").string()).isNil());
  write_text((dir / "empty").string(), "");
  NSAny empty = ns_data_with_contents_of_file((dir / "empty").string());
  EXPECT_TRUE(empty.isData());
  EXPECT_EQ(empty.length(), 0u);
}

TEST(NSPathsTest, ContainerFoldersFollowInkmoorHome) {
  TempDir dir;
  std::string home = (dir / "container").string();
  std::optional<inkmoor_test::ScopedEnv> env(std::in_place, "INKMOOR_HOME", home);
  ns_container_set_path("");
  EXPECT_EQ(NSHomeDirectory(), home);
  EXPECT_EQ(NSTemporaryDirectory(), home + "/tmp/");
  EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true),
            std::vector<std::string>{home + "/Documents"});
  EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true)[0], home + "/Library/Caches");
  EXPECT_EQ(ns_private_documents_directory(), home + "/Library/PrivateDocuments");
  auto fm = NSFileManager::defaultManager();
  for (const char* sub : {"/Documents", "/Library/PrivateDocuments", "/Library/Caches", "/Library/Preferences", "/tmp"}) {
    bool isDir = false;
    EXPECT_TRUE(fm->fileExistsAtPath(home + sub, &isDir) && isDir) << sub;
  }
  env.reset();
  ns_container_set_path("");
  EXPECT_NE(NSHomeDirectory(), home);
}

}  // namespace
