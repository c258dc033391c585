// The stamp-brush panel's side of the "Add Brush" screen, with the screen
// the community installs and the fake service: the screen opens over the
// panel, its create rows ask the drawing screen for a brush, and a
// downloaded preset lands in the store and becomes current (only when it is
// a preset of this tool).
#include <filesystem>

#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/settings/BrushPresetStore.h"
#include "community/BrushDownloadCategoryTable.h"
#include "community/BrushDownloadTable.h"
#include "documents/Util.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/net/NetworkReachability.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "tests/community/community_fixture.h"
#include "toolsettings/BrushAirbrushDownloads.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"
#include "util/json_file.h"

namespace {

using namespace inkmoor_test;
namespace fs = std::filesystem;

class BrushPanelDownloadsTest : public CommunityTest {
 protected:
  void SetUp() override {
    CommunityTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    ToolPresets::resetCaches();
    ToolPresets::install();
    BrushDownloadTable::install();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, 800, 700));
    window_->makeKeyAndVisible();
    nav_ = UINavigationController::make(panel_);
    window_->setRootViewController(nav_);
    observer_ = std::make_shared<int>();
    NSNotificationCenter::defaultCenter()->addObserver(observer_, IMBrushAddCustomNotification, NSAny(),
                                                       [this](const NSNotification& n) { posted_.push_back(n.object()); });
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(observer_.get());
    NetworkReachability::setForcedReachable(std::nullopt);
    ToolPreset::waitForThumbnails();
    im_run_loop_drain();
    window_ = nullptr;
    UIApplication::setSharedApplication(nullptr);
    BrushDownloadScreen::setFactory(nullptr);
    BrushPresetStore::setShared(nullptr);
    ToolPresets::resetCaches();
    NSUserDefaults::resetStandardUserDefaults();
    CommunityTest::TearDown();
  }

  std::shared_ptr<BrushAirbrushDownloads> downloadsFor(const std::string& tool) {
    settings_ = BrushSettingsBase::make<BrushAirbrushSettings>(tool);
    auto downloads = BrushAirbrushDownloads::make(settings_, panel_);
    downloads->setReloadList([this] { events_.push_back("reload"); });
    downloads->setSelectPreset([this](const std::string& path) { events_.push_back("select " + path); });
    return downloads;
  }
  // Opens the screen and waits until the push has ended.
  std::shared_ptr<BrushDownloadTable> open(BrushAirbrushDownloads& downloads) {
    auto screen = std::dynamic_pointer_cast<BrushDownloadTable>(downloads.onPresetAdd());
    EXPECT_TRUE(screen != nullptr);
    if (screen) {
      EXPECT_TRUE(waitUntil([&] { return screen->isAppeared(); }));
    }
    return screen;
  }
  // A preset of `tool` packed as the community serves it.
  std::string presetZip(const std::string& tool) const {
    const fs::path folder = home_.path() / "packing" / "Nib";
    fs::create_directories(folder);
    json_save_file_pretty((folder / "settings.json").string(),
                          NSAny::dictionary({{"presetName", NSAny("Nib")}, {"presetTool", NSAny(tool)}}));
    const NSAny zip = ToolPreset::zipDataForPreset(folder.string());
    return std::string(zip.bytes().begin(), zip.bytes().end());
  }

  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UIViewController> panel_ = UIViewController::make();
  std::shared_ptr<UINavigationController> nav_;
  std::shared_ptr<BrushAirbrushSettings> settings_;
  std::shared_ptr<int> observer_;
  std::vector<NSAny> posted_;
  std::vector<std::string> events_;
};

TEST_F(BrushPanelDownloadsTest, AddOpensTheScreenOverThePanelAtItsSize) {
  NetworkReachability::setForcedReachable(false);
  auto downloads = downloadsFor("Brush");
  auto screen = open(*downloads);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(nav_->topViewController(), screen);
  EXPECT_EQ(screen->title(), "Add Brush");
  EXPECT_EQ(screen->mode(), 0);
  EXPECT_EQ(screen->delegate(), downloads);
  EXPECT_TRUE(CGSizeEqualToSize(screen->preferredContentSize(), CGSizeMake(320, 546)));
  // Once shown, the screen hands its size to the controller holding it.
  EXPECT_TRUE(CGSizeEqualToSize(nav_->preferredContentSize(), CGSizeMake(320, 546)));

  // Without the community's screen installed there is nothing to open.
  BrushDownloadScreen::setFactory(nullptr);
  EXPECT_EQ(downloadsFor("Brush")->onPresetAdd(), nullptr);
  EXPECT_EQ(nav_->topViewController(), screen);
}

// Every stamp tool asks for a "Brush", offline too.
TEST_F(BrushPanelDownloadsTest, TheCreateRowsAskTheDrawingScreenForABrush) {
  NetworkReachability::setForcedReachable(false);
  for (const char* tool : {"Brush", "Eraser", "Smudge"}) {
    auto downloads = downloadsFor(tool);
    auto screen = open(*downloads);
    ASSERT_NE(screen, nullptr);
    posted_.clear();
    screen->didSelectRowAtIndexPath(*screen->tableView(), {0, 0});
    screen->didSelectRowAtIndexPath(*screen->tableView(), {0, 1});
    ASSERT_EQ(posted_.size(), 2u) << tool;
    const std::pair<NSAny, const char*> expected[] = {{posted_[0], "photo"}, {posted_[1], "selection"}};
    for (const auto& [object, mode] : expected) {
      EXPECT_EQ(object["tool"].stringValue(), "Brush") << tool;
      EXPECT_EQ(object["mode"].stringValue(), mode) << tool;
    }
    nav_->popToRootViewControllerAnimated(false);
  }
}

// A downloaded preset is imported under the brush's title whatever its tool;
// it becomes the current, selected preset only when it is one of this tool's
// (a preset of another tool loaded into stamp settings would later be saved
// over with them).
TEST_F(BrushPanelDownloadsTest, AFinishedDownloadLandsInTheStoreAndBecomesCurrentWhenItIsThisTools) {
  struct Case {
    const char* panelTool;
    const char* presetTool;
    const char* folderTool;
    bool current;
  };
  const Case cases[] = {{"Brush", "Brush", "Brush", true},
                        {"Smudge", "Brush", "Brush", true},
                        {"Brush", "Pen", "Pen", false}};
  NetworkReachability::setForcedReachable(true);
  int served = 0;
  for (const Case& c : cases) {
    const std::string file = "/b/" + std::to_string(++served) + ".inkmoorPreset";
    fake_.reply("/api/brushes", 200,
                R"({"brushes": [{"category": "Pens", "title": "Fine Nib", "url": ")" + url(file) + R"("}]})");
    fake_.reply(file, 200, presetZip(c.presetTool), "application/octet-stream");
    events_.clear();
    auto downloads = downloadsFor(c.panelTool);
    auto screen = open(*downloads);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !screen->groups().sections.empty(); })) << c.panelTool;
    auto category = BrushDownloadCategoryTable::make(screen, 0, 0);
    nav_->pushViewController(category, false);
    category->didSelectRowAtIndexPath(*category->tableView(), {0, 0});
    ASSERT_TRUE(waitUntil([&] { return !events_.empty(); })) << c.panelTool;
    ASSERT_TRUE(waitUntil([&] { return nav_->viewControllers().size() == 1; }));
    EXPECT_EQ(nav_->topViewController(), panel_);

    const std::string folder = ToolPresets::customPresetPathForTool(c.folderTool) + "/Fine_Nib";
    ASSERT_TRUE(fs::is_directory(folder)) << c.panelTool << " " << c.presetTool;
    EXPECT_EQ(ToolPresets::cacheGetNameForPreset(folder), "Fine Nib");
    bool listed = false;
    for (const auto& info : ToolPresets::presetsForTool(c.folderTool, false)) listed |= info->path == folder;
    EXPECT_TRUE(listed) << c.presetTool;
    const std::vector<std::string> expected =
        c.current ? std::vector<std::string>{"reload", "select " + folder} : std::vector<std::string>{"reload"};
    EXPECT_EQ(events_, expected);
    EXPECT_EQ(settings_->presetPath(), c.current ? folder : "");
    fs::remove_all(folder);
    ToolPresets::cacheInvalidatePresetsForTool(c.folderTool);
  }
}

}  // namespace
