// The user's documents folder follows the application's container.
#include <gtest/gtest.h>

#include <filesystem>

#include "documents/Util.h"
#include "platform/foundation/ns_paths.h"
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
