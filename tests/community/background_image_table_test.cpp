// The templates browser against the fake service: the list request, the
// reply's sections as rows (sections without categories left out, a
// missing category listing nothing), the status offline and after a bad
// reply, and a second tap that replaces the download under way.
#include <filesystem>

#include "community/BackgroundImageCategoryTable.h"
#include "community/BackgroundImageTable.h"
#include "platform/base/im_log.h"
#include "platform/foundation/im_device.h"
#include "platform/net/NetworkReachability.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIWindow.h"
#include "tests/community/community_fixture.h"
#include "util/paths.h"

namespace {

using namespace inkmoor_test;

// A 2 x 2 PNG.
constexpr char kPngBytes[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00"
    "\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x11\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x44\x0c\x60\xf2\x3f\x00"
    "\x1b\xf2\x03\xfd\xf3\xe7\x4b\xb1\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
// The length is given explicitly because the picture contains zero bytes; a string built from the
// bare pointer would end after the eighth byte. The 1 taken off is the literal's own terminator.
const std::string kPng(kPngBytes, sizeof kPngBytes - 1);

// Records each delegate call as one line of text, so a test can compare the whole history, order
// and number of calls included, with a single vector.
struct TemplateDelegate : BackgroundImageTableDelegate {
  std::vector<std::string> calls;
  void backgroundImageSelectPhoto() override { calls.push_back("photo"); }
  void backgroundImageSelected(const std::shared_ptr<UIImage>& image, uint64_t templateId, bool tiled,
                               const NSAny& uuid) override {
    // Template 2, tiled, with uuid "U-2" and a picture 2 wide is recorded as "2 tiled U-2 2". The
    // width at the end shows that the picture was really decoded before it was handed over.
    calls.push_back(std::to_string(templateId) + (tiled ? " tiled " : " ") + uuid.stringValue() + " " +
                    std::to_string(int(image->size().width)));
  }
};

// Starts every test online with the log captured. Replies and reachability must be in place before
// `open()`, because the table it returns is already downloading or already shows its offline
// status.
class BackgroundImageTableTest : public CommunityTest {
 protected:
  void SetUp() override {
    CommunityTest::SetUp();
    NetworkReachability::setForcedReachable(true);
    im_log_set_sink([this](std::string_view line) { logs_ += std::string(line) + "\n"; });
  }
  // The log sink captures `this` and writes to `logs_`, so it is removed before the fixture goes
  // away. Reachability, the device profile and the current device are global too and would
  // otherwise leak into the next test.
  void TearDown() override {
    im_log_set_sink(nullptr);
    NetworkReachability::setForcedReachable(std::nullopt);
    im_device_reset_profile();
    UIDevice::resetCurrentDevice();
    CommunityTest::TearDown();
  }
  // The delegate is set before the view loads, so it is in place for whatever loading sets off.
  std::shared_ptr<BackgroundImageTable> open() {
    auto table = BackgroundImageTable::make();
    table->setDelegate(delegate_);
    table->loadViewIfNeeded();
    return table;
  }
  static std::string header(BackgroundImageTable& table, long section) {
    return table.titleForHeaderInSection(*table.tableView(), section);
  }
  // Controller and data source are separate parameters because the two table classes are passed as
  // both: the same object is given twice. The view is loaded first, since the row count is asked
  // with the controller's own table view.
  static long rows(UIViewController& controller, UITableViewDataSource& source, long section) {
    controller.loadViewIfNeeded();
    return source.numberOfRowsInSection(*std::dynamic_pointer_cast<UITableView>(controller.view()), section);
  }

  std::shared_ptr<TemplateDelegate> delegate_ = std::make_shared<TemplateDelegate>();
  std::string logs_;
};

TEST_F(BackgroundImageTableTest, SectionsWithCategoriesBecomeRowsOthersAreLeftOut) {
  // The phone idiom is what turns into "ipod" in the request checked below. The profile is changed
  // before the table opens, as the request is built from it.
  ImDeviceProfile profile = im_device_profile();
  profile.idiom = ImDeviceIdiom::Phone;
  im_device_set_profile(profile);
  fake_.reply("/api/templates", 200, R"({"sections": [
      {"name": "Paper", "categories": ["Plain", "Gone", 7]},
      {"name": "No categories"},
      "not a section"],
    "backgrounds": [{"category": "Plain", "title": "Cream", "downloads": 1234}, {"title": "no category"}]})");
  auto table = open();
  EXPECT_EQ(table->downloadStatus(), "Downloading...");
  ASSERT_TRUE(waitUntil([&] { return table->sections().isArray(); }));
  EXPECT_EQ(fake_.requestsTo("/api/templates").at(0).queryItems["device"], "ipod");
  // Section 0 is the table's own import section. Of the three entries sent, only "Paper" has
  // categories, so the total is 1 + 1 = 2.
  EXPECT_EQ(table->numberOfSectionsInTableView(*table->tableView()), 2);
  EXPECT_EQ(header(*table, 0), "Import from...");
  EXPECT_EQ(header(*table, 1), "Paper");
  // Rows count the category entries as sent, so "Gone" and the number 7 each get a row even though
  // no background belongs to them.
  EXPECT_EQ(rows(*table, *table, 1), 3);
  // Pairs of category index and expected number of backgrounds. Index 9 lies beyond the three
  // categories and must list nothing, not read past the end.
  const std::pair<uint32_t, long> categories[] = {{0, 1}, {1, 0}, {2, 0}, {9, 0}};  // Plain, Gone, 7, none
  for (auto [category, count] : categories) {
    auto second = BackgroundImageCategoryTable::make(table, 0, category);
    EXPECT_EQ(rows(*second, *second, 0), count) << category;
  }
  // The same holds for a section index outside the list.
  auto elsewhere = BackgroundImageCategoryTable::make(table, 4, 0);
  EXPECT_EQ(rows(*elsewhere, *elsewhere, 0), 0);
  table->didSelectRowAtIndexPath(*table->tableView(), {0, 0});
  EXPECT_EQ(delegate_->calls, std::vector<std::string>{"photo"});
}

TEST_F(BackgroundImageTableTest, TheStatusStandsInOfflineAndAfterABadReply) {
  NetworkReachability::setForcedReachable(false);
  auto offline = open();
  EXPECT_EQ(header(*offline, 1), "Connect to the Internet to access Inkmoor backgrounds from here.");
  EXPECT_EQ(rows(*offline, *offline, 1), 0);
  NetworkReachability::setForcedReachable(true);
  // Valid JSON, but without "sections": this takes the bad-reply path, not the transport-failure
  // path, which is why a log line is expected as well.
  fake_.reply("/api/templates", 200, R"({"backgrounds": []})");
  auto bad = open();
  ASSERT_TRUE(waitUntil([&] { return bad->downloadStatus() != "Downloading..."; }));
  EXPECT_EQ(header(*bad, 1), "Error retrieving templates list from inkmoor.app, please try again in a bit.");
  EXPECT_NE(logs_.find("Templates missing 'sections'"), std::string::npos);
  // Two tables were opened but only one request arrived, so the offline table sent none.
  EXPECT_EQ(fake_.requestsTo("/api/templates").size(), 1u);
}

TEST_F(BackgroundImageTableTest, ASecondTapReplacesTheDownloadUnderWay) {
  fake_.reply("/api/templates", 200,
              R"({"sections": [{"name": "Paper", "categories": ["Plain"]}], "backgrounds": [
                  {"category": "Plain", "templateId": 1, "imageUrl": ")" + url("/t/1.png") + R"("},
                  {"category": "Plain", "templateId": 2, "tiled": true, "uuid": "U-2", "imageUrl": ")" +
                  url("/t/2.png") + R"("}]})");
  fake_.reply("/t/1.png", 200, kPng, "image/png");
  fake_.reply("/t/2.png", 200, kPng, "image/png");
  auto table = open();
  ASSERT_TRUE(waitUntil([&] { return table->sections().isArray(); }));
  auto second = BackgroundImageCategoryTable::make(table, 0, 0);
  second->loadViewIfNeeded();
  second->tableView()->reloadData();
  // There is no wait between the two taps, so the first download has had no chance to be delivered
  // when the second replaces it.
  second->didSelectRowAtIndexPath(*second->tableView(), {0, 0});
  second->didSelectRowAtIndexPath(*second->tableView(), {0, 1});
  ASSERT_TRUE(waitUntil([&] { return !delegate_->calls.empty(); }));
  auto got = replies();
  IMNetwork::fetchJson(url("/me?format=json"), collect(got));  // lets a late first completion through
  ASSERT_TRUE(waitUntil([&] { return !got->empty(); }));
  // Only the second tap's picture reaches the delegate. The extra request above gave a stale first
  // completion time to show up as a second entry.
  EXPECT_EQ(delegate_->calls, std::vector<std::string>{"2 tiled U-2 2"});
  EXPECT_EQ(table->downloadTask(), nullptr);
  // `rfind` with position 0 looks only at the start of the name, so anything but npos means a
  // downloaded file was left behind. Both the replaced and the finished download must have removed
  // theirs.
  for (const auto& entry : std::filesystem::directory_iterator(temporary_directory_path()))
    EXPECT_EQ(entry.path().filename().string().rfind("imn_dl_", 0), std::string::npos) << entry.path();
}

}  // namespace

namespace {

// The two rows fail at different stages, one in the transfer with a 404 and one in decoding a body
// that arrived with status 200. The user sees the same alert for both.
TEST_F(BackgroundImageTableTest, AFailedOrUndecodableDownloadShowsTheAlertAndTheListStaysUsable) {
  // The alert is looked for on the window's root controller, so a key window with a root must
  // exist before a download fails.
  auto window = UIWindow::make(CGRectMake(0, 0, 400, 600));
  window->makeKeyAndVisible();
  auto root = UIViewController::make();
  window->setRootViewController(root);
  fake_.reply("/api/templates", 200,
              R"({"sections": [{"name": "Paper", "categories": ["Plain"]}], "backgrounds": [
                  {"category": "Plain", "templateId": 1, "imageUrl": ")" + url("/t/missing.png") + R"("},
                  {"category": "Plain", "templateId": 2, "imageUrl": ")" + url("/t/page.png") + R"("}]})");
  fake_.failWith("/t/missing.png", 404);
  fake_.reply("/t/page.png", 200, "<html>not a picture</html>", "text/html");
  auto table = open();
  ASSERT_TRUE(waitUntil([&] { return table->sections().isArray(); }));
  auto second = BackgroundImageCategoryTable::make(table, 0, 0);
  second->loadViewIfNeeded();
  for (long row : {0L, 1L}) {
    second->didSelectRowAtIndexPath(*second->tableView(), {0, row});
    ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() != nullptr; })) << row;
    auto alert = std::dynamic_pointer_cast<UIAlertController>(root->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), "Sorry there was a problem downloading the background.");
    // The alert is dismissed before the next row is tapped; otherwise the next wait would end at
    // once on the old alert.
    root->dismissViewControllerAnimated(false, nullptr);
    // A cleared task after each failure is what leaves the list ready for another tap.
    EXPECT_EQ(table->downloadTask(), nullptr);
  }
  EXPECT_TRUE(delegate_->calls.empty());
}

}  // namespace
