#include "util/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "platform/foundation/ns_paths.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::TempDir;

TEST(SanitizeFileName, Cases) {
  struct Case {
    const char* title;
    const char* name;
  } cases[] = {
      {"My Sketch #1", "My-Sketch-1"},
      {"a/b", "ab"},
      {"???", "file"},
      {" - ", "file"},
      {"", "file"},
      {"  lead and trail  ", "lead-and-trail"},
      {"C:\\path*to|\"it\"<now>%", "C-pathtoitnow"},
      {"Été à Zürich", "Été-à-Zürich"},     // accented letters are letters
      {"東京 スケッチ 2", "東京-スケッチ-2"},  // and so are other scripts
      {"tab\there,new\nline", "tab-here-new-line"},
      {"emoji 🎨 art", "emoji-art"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_file_name(c.title), c.name) << c.title;
}

TEST(UniqueFilePath, CountsUpFromTwoPastExistingFiles) {
  TempDir dir;
  const std::string base = (dir / "export.png").string();
  EXPECT_EQ(unique_file_path(base), base);
  std::ofstream(dir / "export.png");
  EXPECT_EQ(unique_file_path(base), (dir / "export 2.png").string());
  std::ofstream(dir / "export 2.png");
  EXPECT_EQ(unique_file_path(base), (dir / "export 3.png").string());
  // A folder counts as taken too; a path without extension gets no dot.
  std::filesystem::create_directory(dir / "Sketches");
  EXPECT_EQ(unique_file_path((dir / "Sketches").string()), (dir / "Sketches 2").string());
}

class ContainerPaths : public testing::Test {
 protected:
  void SetUp() override { ns_container_set_path(dir_.path().string()); }
  void TearDown() override { ns_container_set_path(""); }
  TempDir dir_;
};

TEST_F(ContainerPaths, StandardFoldersLiveInTheContainer) {
  const std::string home = dir_.path().string();
  EXPECT_EQ(documents_directory_path(), home + "/Documents");
  EXPECT_EQ(caches_directory_path(), home + "/Library/Caches/");
  EXPECT_EQ(temporary_directory_path(), home + "/tmp/");
}

TEST(BundlePath, IsTheResourcesFolder) {
  EXPECT_EQ(std::filesystem::weakly_canonical(bundle_path()),
            std::filesystem::weakly_canonical(inkmoor_test::sourceDir() / "resources"));
}

TEST(Uuid, NewUpperCaseUuidEachTime) {
  // 8-4-4-4-12 upper-case hexadecimal digits, version 4, variant 10xx.
  auto well_formed = [](const std::string& id) {
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
      const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
      const char c = id[i];
      if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return id[14] == '4' && std::string("89AB").find(id[19]) != std::string::npos;
  };
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = uuid_string_create();
    EXPECT_TRUE(well_formed(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
