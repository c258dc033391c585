// The shared brushes browser against the fake service: the list request
// names the device kind, version and build; offline or after a failed list
// the status stands in for the community sections and the create rows
// still work; a row's download reaches the delegate with file and title.
#include <fstream>
#include <sstream>

#include "community/BrushDownloadCategoryTable.h"
#include "community/BrushDownloadTable.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/net/NetworkReachability.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIWindow.h"
#include "tests/community/community_fixture.h"

namespace {

using namespace inkmoor_test;

// The tests open the brushes table against the fake service, wait for the list to arrive or fail,
// and then tap rows as a user would. Taps on the first section reach this recording delegate
// directly, while a community brush goes through a category table that downloads the file first.
// The recorded strings show which path ran and in what order. Reachability is forced in each test
// before the table opens, since it decides whether a list request is sent at all.
struct BrushDelegate : BrushDownloadTableDelegate {
  std::vector<std::string> calls;
  void brushDownloadCreateFromPhoto() override { calls.push_back("photo"); }
  void brushDownloadCreateFromSelection() override { calls.push_back("selection"); }
  // The file is read inside the call, so the entry proves that it existed and was complete at that
  // moment. A brush titled "Nib" is recorded as "Nib:" followed by the file's content.
  void brushDownloadSelected(const std::string& path, const std::string& name) override {
    std::ostringstream bytes;
    bytes << std::ifstream(path).rdbuf();
    calls.push_back(name + ":" + bytes.str());
  }
};

class BrushDownloadTableTest : public CommunityTest {
 protected:
  // Undoes the global settings the tests change. There is no matching SetUp, so a test that needs
  // the network on or off must say so itself.
  void TearDown() override {
    NetworkReachability::setForcedReachable(std::nullopt);
    im_device_reset_profile();
    UIDevice::resetCurrentDevice();
    CommunityTest::TearDown();
  }
  // Loading the view comes last, with the delegate already set. When this returns, the status
  // already reads as downloading or offline.
  std::shared_ptr<BrushDownloadTable> open() {
    auto table = BrushDownloadTable::make();
    table->setDelegate(delegate_);
    table->loadViewIfNeeded();
    return table;
  }
  // Section 0 holds the create rows and the community groups follow, so group 0 of the list is
  // section 1 here.
  std::string header(BrushDownloadTable& table, long section) {
    return table.titleForHeaderInSection(*table.tableView(), section);
  }

  std::shared_ptr<BrushDelegate> delegate_ = std::make_shared<BrushDelegate>();
};

TEST_F(BrushDownloadTableTest, TheListRequestNamesTheDeviceKindVersionAndBuild) {
  NetworkReachability::setForcedReachable(true);
  const std::pair<ImDeviceIdiom, const char*> kinds[] = {{ImDeviceIdiom::Pad, "ipad"}, {ImDeviceIdiom::Phone, "ipod"}};
  // The fake keeps its requests across both passes, so the expected count grows from 1 to 2 and
  // `back()` is the request of the current pass.
  size_t sent = 0;
  for (auto [idiom, device] : kinds) {
    ImDeviceProfile profile = im_device_profile();
    profile.idiom = idiom;
    // The profile must be set before the table opens, because the request takes its device name
    // from it.
    im_device_set_profile(profile);
    auto table = open();
    EXPECT_EQ(table->downloadStatus(), "Downloading...");
    ASSERT_TRUE(waitUntil([&] { return !table->groups().sections.empty(); })) << device;
    auto requests = fake_.requestsTo("/api/brushes");
    ASSERT_EQ(requests.size(), ++sent);
    EXPECT_EQ(requests.back().queryItems["device"], device);
    auto bundle = NSBundle::mainBundle();
    EXPECT_EQ(requests.back().queryItems["version"],
              bundle->objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue());
    EXPECT_EQ(requests.back().queryItems["build"], bundle->objectForInfoDictionaryKey("CFBundleVersion").stringValue());
    // No reply is scripted in this test, so the heading comes from the list the fake serves by
    // itself.
    EXPECT_EQ(header(*table, 1), "Ink");
  }
}

TEST_F(BrushDownloadTableTest, WithoutAListTheStatusStandsInAndTheCreateRowsStillWork) {
  NetworkReachability::setForcedReachable(false);
  auto offline = open();
  EXPECT_EQ(offline->downloadStatus(), "Connect to the Internet to access shared brushes from inkmoor.app here.");
  // The community section stays even without a list: it has no rows, and its heading carries the
  // status text.
  EXPECT_EQ(offline->numberOfSectionsInTableView(*offline->tableView()), 2);
  EXPECT_EQ(offline->numberOfRowsInSection(*offline->tableView(), 1), 0);
  EXPECT_EQ(header(*offline, 0), "Create");
  EXPECT_EQ(header(*offline, 1), offline->downloadStatus());
  offline->didSelectRowAtIndexPath(*offline->tableView(), {0, 0});
  offline->didSelectRowAtIndexPath(*offline->tableView(), {0, 1});
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"photo", "selection"}));

  NetworkReachability::setForcedReachable(true);
  fake_.failWith("/api/brushes", 500);
  // A new table is opened for the failing reply, and the offline one stays as it was.
  auto failed = open();
  ASSERT_TRUE(waitUntil([&] { return failed->downloadStatus() != "Downloading..."; }));
  EXPECT_EQ(header(*failed, 1), "Error retrieving brush list, please try again in a bit.");
  EXPECT_TRUE(fake_.requestsTo("/api/brushes").size() == 1u);  // none while offline
}

TEST_F(BrushDownloadTableTest, AFinishedDownloadReachesTheDelegateWithFileAndTitle) {
  NetworkReachability::setForcedReachable(true);
  // The reply has a flat "brushes" array and no section names, so the table groups by category
  // under the general heading "Community brushes".
  fake_.reply("/api/brushes", 200,
              R"({"brushes": [{"category": "Pens", "title": "Nib", "downloads": 1234, "url": ")" +
                  url("/b/nib.inkmoorBrush") + R"("}]})");
  fake_.reply("/b/nib.inkmoorBrush", 200, "brush bytes", "application/octet-stream");
  auto table = open();
  ASSERT_TRUE(waitUntil([&] { return !table->groups().sections.empty(); }));
  EXPECT_EQ(header(*table, 1), "Community brushes");
  // The indexes count community groups and their categories, not table sections: 0, 0 is "Pens" in
  // the first group, which the main table shows as section 1.
  auto category = BrushDownloadCategoryTable::make(table, 0, 0);
  category->loadViewIfNeeded();
  category->tableView()->reloadData();
  EXPECT_EQ(category->numberOfRowsInSection(*category->tableView(), 0), 1);
  category->didSelectRowAtIndexPath(*category->tableView(), {0, 0});
  ASSERT_TRUE(waitUntil([&] { return !delegate_->calls.empty(); }));
  // The title comes from the list entry and not from the file name "nib.inkmoorBrush".
  EXPECT_EQ(delegate_->calls[0], "Nib:brush bytes");
  // A missing category lists nothing.
  EXPECT_EQ(BrushDownloadCategoryTable::make(table, 3, 9)->numberOfRowsInSection(*category->tableView(), 0), 0);
}

}  // namespace

namespace {

TEST_F(BrushDownloadTableTest, AFailedDownloadShowsTheAlertAndReachesNoDelegate) {
  // The alert is presented on the root controller of the key window, so both are set up before the
  // tap.
  auto window = UIWindow::make(CGRectMake(0, 0, 400, 600));
  window->makeKeyAndVisible();
  auto root = UIViewController::make();
  window->setRootViewController(root);
  NetworkReachability::setForcedReachable(true);
  fake_.reply("/api/brushes", 200,
              R"({"brushes": [{"category": "Pens", "title": "Nib", "url": ")" + url("/b/gone.inkmoorBrush") + R"("}]})");
  // The list itself succeeds and only the file is missing, so the failure happens after the row
  // has been tapped.
  fake_.failWith("/b/gone.inkmoorBrush", 404);
  auto table = open();
  ASSERT_TRUE(waitUntil([&] { return !table->groups().sections.empty(); }));
  auto category = BrushDownloadCategoryTable::make(table, 0, 0);
  category->loadViewIfNeeded();
  category->didSelectRowAtIndexPath(*category->tableView(), {0, 0});
  ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() != nullptr; }));
  auto alert = std::dynamic_pointer_cast<UIAlertController>(root->presentedViewController());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "Error");
  EXPECT_EQ(alert->message(), "Sorry there was an error downloading, please try again in a bit.");
  // By the time the alert is up, the delegate must not have been called, not even with an empty
  // path.
  EXPECT_TRUE(delegate_->calls.empty());
}

}  // namespace
