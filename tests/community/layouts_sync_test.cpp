// The layouts sync against the fake service: the first lookup of a
// process fetches the storage folder's zip once and installs it, a body
// that is not a zip of layouts never replaces good layouts, and a process
// that starts offline never syncs.
#include <minizip/zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/net/NetworkReachability.h"
#include "tests/community/community_fixture.h"

namespace {

using namespace inkmoor_test;

constexpr const char* kSyncPath = "/storage/sync/2.11.0.6/layouts.zip";

// The bytes of a zip holding `members`.
std::string zipOf(const std::filesystem::path& scratch, const std::map<std::string, std::string>& members) {
  // The archive has to exist as a file first because zipOpen64 writes to a path. The name is
  // reused by each call, so the old file is removed before a new one is made. It lies directly in
  // the scratch folder, outside the bundle and Caches, where neither a lookup nor the scan of
  // Caches can meet it.
  const std::string path = (scratch / "made.zip").string();
  std::filesystem::remove(path);
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  for (const auto& [name, text] : members) {
    zip_fileinfo info{};
    zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
    zipWriteInFileInZip(zf, text.data(), static_cast<unsigned>(text.size()));
    zipCloseFileInZip(zf);
  }
  // Closing writes the zip's central directory, so the bytes are complete only when read back
  // after this call.
  zipClose(zf, nullptr);
  std::ostringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

std::string contentsOf(const std::string& path) {
  std::ostringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

// Gives each test a temporary home with its own bundle and Caches folders, and records what the
// sync announces and logs. posted_ keeps the notification names in the order they arrive, and a
// test's completion block can add to the same list.
class LayoutsSyncTest : public CommunityTest {
 protected:
  // The base set-up runs first because home_ and url() are used right after it. Reachability is
  // forced on and forgetResources puts back the state before any lookup, since the tests depend on
  // which lookup is the first; without that, the result would depend on which test ran before.
  void SetUp() override {
    CommunityTest::SetUp();
    std::filesystem::create_directories(home_.path() / "bundle");
    std::filesystem::create_directories(home_.path() / "Library" / "Caches");
    NSBundle::setMainBundlePath((home_.path() / "bundle").string());
    community_set_storage_folder(url("/storage"));
    NetworkReachability::setForcedReachable(true);
    IMNetwork::forgetResources();
    auto center = NSNotificationCenter::defaultCenter();
    for (const char* name : {IMAppResourcesChangedNotification, IMNetworkSyncedLayouts})
      tokens_.push_back(center->addObserverForName(name, NSAny(), [this, name](const NSNotification&) {
        posted_.push_back(name);
      }));
    im_log_set_sink([this](std::string_view line) { logs_ += std::string(line) + "\n"; });
  }
  // The log sink and the observers capture this fixture, so they are taken away before it is
  // destroyed. The forced reachability, storage folder and bundle path are process-wide and are
  // put back for later tests.
  void TearDown() override {
    im_log_set_sink(nullptr);
    for (auto& token : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(token);
    IMNetwork::forgetResources();
    NetworkReachability::setForcedReachable(std::nullopt);
    community_set_storage_folder("");
    NSBundle::setMainBundlePath("");
    CommunityTest::TearDown();
  }
  std::string zip(const std::map<std::string, std::string>& members) { return zipOf(home_.path(), members); }
  // A request the fake has answered after everything sent before it.
  void roundTrip() {
    // A test that expects no further sync needs a moment at which to count. Once this unrelated
    // request has its reply, a sync sent earlier would already be in the fake's list. A timeout
    // here ends the helper and marks the test failed, but the calling test goes on.
    auto got = replies();
    IMNetwork::fetchJson(url("/me?format=json"), collect(got));
    ASSERT_TRUE(waitUntil([&] { return !got->empty(); }));
  }

  std::vector<NSNotificationObserverToken> tokens_;
  std::vector<std::string> posted_;
  std::string logs_;
};

// The loose and the synced copy share a name and differ in "from", so the value tells which source
// answered. The first lookup returns "loose" without waiting for the download; after both
// notifications the same call returns "synced".
TEST_F(LayoutsSyncTest, TheFirstLookupInstallsTheSyncedZipOnceAndAnnouncesIt) {
  std::ofstream(home_.path() / "bundle" / "Page.json") << R"({"from":"loose"})";
  fake_.reply(kSyncPath, 200, zip({{"Page.json", R"({"from":"synced"})"}}), "application/zip");
  EXPECT_EQ(IMNetwork::resourceJsonNamed("Page.json")["from"].string(), "loose");  // at once, from disk
  ASSERT_TRUE(waitUntil([&] { return posted_.size() == 2; }));
  EXPECT_EQ(posted_, (std::vector<std::string>{IMAppResourcesChangedNotification, IMNetworkSyncedLayouts}));
  EXPECT_TRUE(std::filesystem::exists(home_.path() / "Library" / "Caches" / "layouts1.0.zip"));
  EXPECT_EQ(IMNetwork::resourceJsonNamed("Page.json")["from"].string(), "synced");  // the cache was emptied
  // Emptying the cache makes the next lookup go back to the installed file, and must not count as
  // a new first lookup.
  IMNetwork::clearMemory();
  EXPECT_EQ(IMNetwork::resourceStringNamed("Page.json").string(), R"({"from":"synced"})");
  roundTrip();
  EXPECT_EQ(fake_.requestsTo(kSyncPath).size(), 1u);  // neither later lookups nor clearMemory sync again
  EXPECT_EQ(posted_.size(), 2u);
}

// Every reply has status 200, so the refusal has to come from the body itself. The cases are text
// that is no zip, a sound zip holding no layouts, and the first half of a good zip, which has lost
// the directory record at its end.
TEST_F(LayoutsSyncTest, ADownloadThatIsNotAZipOfLayoutsLeavesTheEarlierFile) {
  const std::string earlier = zip({{"Page.json", R"({"from":"earlier"})"}});
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"a sign-in page", "<html><body>Please sign in to this network</body></html>"},
      {"a zip without layouts", zip({{"readme.txt", "hello"}})},
      {"a cut zip", earlier.substr(0, earlier.size() / 2)},
  };
  for (const auto& c : cases) {
    std::ofstream(IMNetwork::localLayoutsFilepath(), std::ios::binary) << earlier;
    fake_.reply(kSyncPath, 200, c.body, "text/html");
    // The log is the sign that a body was refused, so the previous case's line must go or the wait
    // below would end at once.
    logs_.clear();
    IMNetwork::syncAppLayoutsWithBlock([&] { posted_.push_back("block"); });
    ASSERT_TRUE(waitUntil([&] { return logs_.find("not a zip of layouts") != std::string::npos; })) << c.what;
    EXPECT_EQ(contentsOf(IMNetwork::localLayoutsFilepath()), earlier) << c.what;
    // An empty list covers both halves: no notification was posted and the completion block did
    // not add "block".
    EXPECT_TRUE(posted_.empty()) << c.what;
  }
  EXPECT_EQ(IMNetwork::resourceJsonNamed("Page.json")["from"].string(), "earlier");
  for (const auto& entry : std::filesystem::directory_iterator(home_.path() / "Library" / "Caches"))
    EXPECT_EQ(entry.path().filename(), "layouts1.0.zip");  // nothing half-installed left beside it
}

// The reply is scripted and reachability comes back after the first lookup, so a later sync would
// succeed if one were sent. The empty request list shows that the choice made at the first lookup
// holds, even through clearMemory and a lookup of another name.
TEST_F(LayoutsSyncTest, AProcessOfflineAtItsFirstLookupNeverSyncs) {
  fake_.reply(kSyncPath, 200, zip({{"Page.json", "{}"}}), "application/zip");
  NetworkReachability::setForcedReachable(false);
  EXPECT_FALSE(IMNetwork::resourceJsonNamed("Page.json"));
  NetworkReachability::setForcedReachable(true);
  EXPECT_FALSE(IMNetwork::resourceJsonNamed("Page.json"));
  IMNetwork::clearMemory();
  EXPECT_FALSE(IMNetwork::resourceStringNamed("Other.html"));
  roundTrip();
  EXPECT_TRUE(fake_.requestsTo(kSyncPath).empty());
  EXPECT_TRUE(posted_.empty());
}

}  // namespace
