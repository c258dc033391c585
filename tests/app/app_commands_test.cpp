// Command words and the notifications the delegate hears: exact words
// only, community pages opened where the root shows them, the TV viewer
// presented over the root on the command's text.
#include "app/SkTabController.h"
#include "community/IMCommunityNotifications.h"
#include "community/IMTVDataSource.h"
#include "community/IMTVNavigationViewController.h"
#include "desktop/IMDesktopViewController.h"
#include "gallery/SkGalleryNotifications.h"
#include "panels/IMCardImageStrip.h"
#include "tests/app/app_delegate_fixture.h"

namespace {

using app_delegate_fixture::AppDelegateTest;
using Command = AppDelegate::Command;

TEST(AppCommandWords, WordsAreExactAndOnlyTextCounts) {
  const struct {
    NSAny word;
    Command command;
    std::string argument;
  } cases[] = {
      {NSAny("go-home"), Command::kHome, ""},
      {NSAny("GO-HOME"), Command::kNone, ""},
      {NSAny("Go-home"), Command::kNone, ""},
      {NSAny("go-home "), Command::kNone, ""},
      {NSAny("go-community"), Command::kCommunity, ""},
      {NSAny("go-sketch"), Command::kSavedSketches, ""},
      {NSAny("go-wumble"), Command::kWumble, ""},
      {NSAny("go-imtv"), Command::kTV, ""},
      {NSAny("sketch-create"), Command::kNewSketch, ""},
      {NSAny("sketch-loadlast"), Command::kResume, ""},
      {NSAny("usage-stats"), Command::kUsageStats, ""},
      {NSAny("imtv:abc"), Command::kTVStart, "abc"},
      {NSAny("imtv:"), Command::kTVStart, ""},
      {NSAny("IMTV:abc"), Command::kNone, ""},
      {NSAny("/sketch/12"), Command::kCommunityPage, "/sketch/12"},
      {NSAny("https://example.com/x"), Command::kCommunityPage, "https://example.com/x"},
      {NSAny("http"), Command::kCommunityPage, "http"},
      {NSAny(""), Command::kNone, ""},
      {NSAny(), Command::kNone, ""},
      {NSAny::integer(12), Command::kNone, ""},
      {NSAny::array({NSAny("go-home")}), Command::kNone, ""},
      {NSAny::dictionary({{"command", NSAny("go-home")}}), Command::kNone, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word.description());
    const AppDelegate::CommandRoute route = AppDelegate::routeForCommand(c.word);
    EXPECT_EQ(route.command, c.command);
    EXPECT_EQ(route.argument, c.argument);
  }
}

using AppCommandsTest = AppDelegateTest;

TEST_F(AppCommandsTest, TabWordsAskForTheTabsAndOthersChangeNothing) {
  auto home = watch(IMAppHomeNotification);
  auto saved = watch(IMAppSavedSketchesNotification);
  auto wumble = watch(IMAppWumbleNotification);
  const auto before = root();
  for (const NSAny& word : {NSAny("GO-HOME"), NSAny("unknown"), NSAny::integer(1), NSAny(), NSAny::data()}) {
    post(IMAppRunCommandNotification, word);
  }
  EXPECT_EQ(home->size() + saved->size() + wumble->size(), 0u);
  EXPECT_EQ(root(), before);
  EXPECT_FALSE(presented());
  post(IMAppRunCommandNotification, NSAny("go-home"));
  post(IMAppRunCommandNotification, NSAny("go-sketch"));
  post(IMAppRunCommandNotification, NSAny("go-wumble"));
  EXPECT_EQ(home->size(), 1u);
  EXPECT_EQ(saved->size(), 1u);
  EXPECT_EQ(wumble->size(), 1u);
}

TEST_F(AppCommandsTest, ACommunityPathOpensWhereTheRootShowsIt) {
  enum class Root { kPlain, kDrawing, kTabs };
  for (Root start : {Root::kPlain, Root::kDrawing, Root::kTabs}) {
    SCOPED_TRACE(int(start));
    auto navigate = watch(IMAppWebNavigateNotification);
    std::weak_ptr<SketchView> oldCanvas;
    if (start == Root::kDrawing) {
      delegate_->showDrawingScreen();
      ASSERT_TRUE(drawingScreen() && drawingScreen()->sketchView());
      oldCanvas = drawingScreen()->sketchView();
    }
    if (start == Root::kTabs) window_->setRootViewController(SkTabController::make());
    post(IMAppRunCommandNotification, NSAny("/sketch/12"));
    if (start == Root::kTabs) {
      EXPECT_TRUE(std::dynamic_pointer_cast<SkTabController>(root()));
      ASSERT_EQ(navigate->size(), 1u);
      EXPECT_EQ(navigate->front().string(), "/sketch/12");
      continue;
    }
    EXPECT_TRUE(navigate->empty());
    auto browser = rootBrowser();
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->startPage(), fake_.baseAddress() + "/sketch/12");
    EXPECT_TRUE(oldCanvas.expired()) << "the drawing screen's canvas outlived the switch";
    // Closing the browser asks for the tabs.
    auto home = watch(IMAppHomeNotification);
    ASSERT_TRUE(browser->closeBlock());
    browser->closeBlock()();
    EXPECT_EQ(home->size(), 1u);
  }
}

TEST_F(AppCommandsTest, TheCommunityNotificationTakesAPageOrNothing) {
  const struct {
    NSAny page;
    std::string start;
  } cases[] = {{NSAny(), "/"}, {NSAny("activity"), "/activity"}, {NSAny::integer(7), "/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page.description());
    post(IMAppCommunityNotification, c.page);
    ASSERT_TRUE(rootBrowser());
    EXPECT_EQ(rootBrowser()->startPage(), fake_.baseAddress() + c.start);
  }
}

TEST_F(AppCommandsTest, TheViewerOpensOverTheRootOnTheCommandsText) {
  const struct {
    NSAny word;
    int64_t feed;
  } cases[] = {{NSAny("imtv:abc"), 0},
               {NSAny("imtv:"), 0},
               {NSAny("go-imtv"), 0},
               // A start that names a feed opens it (and the viewer keeps it as the saved one).
               {NSAny("imtv:" + fake_.baseAddress() + "/recentSketches"), 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word.description());
    const auto before = root();
    post(IMAppRunCommandNotification, c.word);
    auto tv = std::dynamic_pointer_cast<IMTVNavigationViewController>(presented());
    ASSERT_TRUE(tv);
    EXPECT_EQ(root(), before);
    EXPECT_EQ(tv->modalPresentationStyle(), UIModalPresentationFullScreen);
    EXPECT_EQ(tv->modalTransitionStyle(), UIModalTransitionStyleCrossDissolve);
    EXPECT_EQ(tv->dataSource()->feed(), c.feed);
    root()->dismissViewControllerAnimated(false);
    im_run_loop_drain();
  }
}

}  // namespace
