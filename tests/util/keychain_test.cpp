#include "util/Keychain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_paths.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class KeychainTest : public testing::Test {
 protected:
  void SetUp() override { ns_container_set_path(dir_.path().string()); }
  void TearDown() override {
    ns_data_set_atomic_write_hook(nullptr);
    ns_container_set_path("");
  }
  fs::path store() const { return dir_.path() / "Library/Keychain"; }
  inkmoor_test::TempDir dir_;
};

NSAny identity(const char* token) {
  return NSAny::dictionary({{"uid", "A1B2"}, {"token", token}, {"since", 1577836800}, {"key", NSAny::data({0, 1, 255})}});
}

TEST_F(KeychainTest, QueryNamesServiceAndAccount) {
  const NSAny q = Keychain::getKeychainQuery("community");
  EXPECT_EQ(q[kSecClass].string(), kSecClassGenericPassword);
  EXPECT_EQ(q[kSecAttrService].string(), "community");
  EXPECT_EQ(q[kSecAttrAccount].string(), "community");
  EXPECT_EQ(q[kSecAttrAccessible].string(), kSecAttrAccessibleAfterFirstUnlock);
  // Each call gives a new dictionary.
  NSAny q2 = Keychain::getKeychainQuery("community");
  q2.setObject(1, "extra");
  EXPECT_TRUE(q["extra"].isNil());
}

TEST_F(KeychainTest, SaveLoadReplaceAndDelete) {
  EXPECT_TRUE(Keychain::load("community").isNil());
  ASSERT_TRUE(Keychain::save("community", identity("first")));
  ASSERT_TRUE(Keychain::save("other/name?", "plain string"));
  EXPECT_TRUE(Keychain::load("community") == identity("first"));
  EXPECT_EQ(Keychain::load("other/name?").string(), "plain string");
  // Only the owner can read the store.
  EXPECT_EQ(fs::status(store()).permissions() & fs::perms::all, fs::perms::owner_all);
  for (const auto& entry : fs::directory_iterator(store()))
    EXPECT_EQ(entry.status().permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_TRUE(Keychain::save("community", identity("second")));
  EXPECT_EQ(Keychain::load("community")["token"].string(), "second");

  EXPECT_TRUE(Keychain::deleteItem("community"));
  EXPECT_TRUE(Keychain::load("community").isNil());
  EXPECT_TRUE(Keychain::deleteItem("community"));
  EXPECT_EQ(Keychain::load("other/name?").string(), "plain string");
}

TEST_F(KeychainTest, AFailedSaveKeepsTheEarlierValue) {
  ASSERT_TRUE(Keychain::save("community", identity("kept")));
  // An object the archive cannot hold.
  EXPECT_FALSE(Keychain::save("community", NSAny::dictionary({{"n", NSAny::null()}})));
  EXPECT_EQ(Keychain::load("community")["token"].string(), "kept");
  // The store write itself fails (its temporary file vanishes before the
  // replace).
  ns_data_set_atomic_write_hook([](const std::string& temp) { fs::remove(temp); });
  EXPECT_FALSE(Keychain::save("community", identity("lost")));
  ns_data_set_atomic_write_hook(nullptr);
  EXPECT_EQ(Keychain::load("community")["token"].string(), "kept");
}

TEST_F(KeychainTest, ADamagedItemIsLoggedAndGivesNil) {
  ASSERT_TRUE(Keychain::save("community", identity("x")));
  for (const auto& entry : fs::directory_iterator(store())) std::ofstream(entry.path()) << "garbage";
  ImLogCapture log;
  EXPECT_TRUE(Keychain::load("community").isNil());
  EXPECT_TRUE(log.contains("Unarchive of community failed: ")) << testing::PrintToString(log.lines());
}

}  // namespace
