// The root tabs: which tabs the community setting gives, asking for a fresh
// root when it changes, community navigation and the theme on every bar.
#include <gtest/gtest.h>

#include "app/SkTabController.h"
#include "community/IMCommunityNotifications.h"
#include "community/IMWebViewController.h"
#include "community/SkCoOpsController.h"
#include "gallery/SkGalleryController.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/net/NetworkReachability.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/web/WKWebView.h"
#include "tests/community/community_screen_fixture.h"

namespace {

class TabControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("community_access");
    homeToken_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        IMAppHomeNotification, NSAny(), [this](const NSNotification& n) {
          ++homeRequests_;
          EXPECT_TRUE(n.object().isNil());
        });
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(homeToken_);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("community_access");
  }
  std::shared_ptr<SkTabController> tabs() {
    auto tabs = SkTabController::make();
    tabs->loadViewIfNeeded();
    return tabs;
  }
  static std::shared_ptr<UIViewController> rootOf(const std::shared_ptr<UIViewController>& tab) {
    auto nav = std::dynamic_pointer_cast<UINavigationController>(tab);
    return nav && !nav->viewControllers().empty() ? nav->viewControllers().front() : nullptr;
  }
  NSNotificationObserverToken homeToken_;
  int homeRequests_ = 0;
};

TEST_F(TabControllerTest, TheCommunitySettingChoosesTheTabs) {
  struct Case {
    NSAny access;
    std::vector<std::string> titles;
  } cases[] = {{NSAny(), {"Gallery", "Community", "Co-ops"}},
               {NSAny("enabled"), {"Gallery", "Community", "Co-ops"}},
               {NSAny("Disabled"), {"Gallery", "Community", "Co-ops"}},
               {NSAny("disabled"), {"Gallery"}}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.access.description());
    NSUserDefaults::standardUserDefaults()->setObject(c.access, "community_access");
    auto t = tabs();
    std::vector<std::string> titles;
    for (auto& tab : t->viewControllers()) titles.push_back(tab->title());
    EXPECT_EQ(titles, c.titles);
    ASSERT_FALSE(t->viewControllers().empty());
    EXPECT_TRUE(std::dynamic_pointer_cast<SkGalleryController>(rootOf(t->viewControllers()[0])));
    if (t->viewControllers().size() == 3) {
      EXPECT_TRUE(std::dynamic_pointer_cast<IMWebViewController>(rootOf(t->viewControllers()[1])));
      EXPECT_TRUE(std::dynamic_pointer_cast<SkCoOpsController>(rootOf(t->viewControllers()[2])));
    }
  }
}

TEST_F(TabControllerTest, ChangingTheCommunitySettingAsksForFreshTabsOnce) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObject(NSAny("disabled"), "community_access");
  auto t = tabs();
  defaults->setObject(NSAny("a-key-nobody-reads"), "some_other_setting");
  EXPECT_EQ(homeRequests_, 0);
  defaults->setObject(NSAny("enabled"), "community_access");
  EXPECT_EQ(homeRequests_, 1);
  defaults->removeObjectForKey("some_other_setting");
  EXPECT_EQ(homeRequests_, 1);
  t.reset();
  defaults->setObject(NSAny("disabled"), "community_access");
  EXPECT_EQ(homeRequests_, 1) << "a released tab controller still listened";
}

TEST_F(TabControllerTest, CommunityNavigationPopsToTheBrowserAndLoadsThePage) {
  auto t = tabs();
  auto nav = std::dynamic_pointer_cast<UINavigationController>(t->viewControllers()[1]);
  auto browser = std::dynamic_pointer_cast<IMWebViewController>(rootOf(nav));
  ASSERT_TRUE(browser);
  const std::string before = browser->startPage();
  nav->pushViewController(UIViewController::make(), false);
  ASSERT_EQ(nav->viewControllers().size(), 2u);

  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppWebNavigateNotification, NSAny::integer(7));
  EXPECT_EQ(t->selectedIndex(), 1u);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(browser->startPage(), before);

  t->setSelectedIndex(0);
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppWebNavigateNotification, NSAny("/sketch/42"));
  EXPECT_EQ(t->selectedIndex(), 1u);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  const std::string page = browser->startPage();
  EXPECT_EQ(page.substr(page.size() - 10), "/sketch/42");
}

TEST_F(TabControllerTest, CommunityNavigationWithOneTabChangesNothing) {
  NSUserDefaults::standardUserDefaults()->setObject(NSAny("disabled"), "community_access");
  auto t = tabs();
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppWebNavigateNotification, NSAny("/sketch/42"));
  EXPECT_EQ(t->selectedIndex(), 0u);
  EXPECT_EQ(t->viewControllers().size(), 1u);
}

TEST_F(TabControllerTest, AThemeChangeRestylesTheTabBarAndEveryNavigationBar) {
  auto t = tabs();
  auto red = UIColor::colorWithRed(0.9, 0.1, 0.1, 1);
  auto blue = UIColor::colorWithRed(0.1, 0.1, 0.8, 1);
  auto green = UIColor::colorWithRed(0.1, 0.7, 0.1, 1);
  IMStyle::setColor(red, "$accent");
  IMStyle::setColor(blue, "$navbar-bg");
  IMStyle::setColor(green, "$navbar-tint");
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppThemeChangedNotification);
  EXPECT_TRUE(t->tabBar()->tintColor()->isEqual(*red));
  EXPECT_TRUE(t->tabBar()->barTintColor()->isEqual(*blue));
  for (auto& tab : t->viewControllers()) {
    auto nav = std::dynamic_pointer_cast<UINavigationController>(tab);
    ASSERT_TRUE(nav);
    EXPECT_TRUE(nav->navigationBar()->tintColor()->isEqual(*green)) << tab->title();
    EXPECT_TRUE(nav->navigationBar()->barTintColor()->isEqual(*blue)) << tab->title();
  }
}

// The tabs in a window, the Community tab's browser loading from the fake
// service.
class ShownTabsTest : public CommunityScreenTest {
 protected:
  void SetUp() override {
    CommunityScreenTest::SetUp();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("community_access");
    NetworkReachability::setForcedReachable(true);
    community_set_storage_folder(fake_.baseAddress());
    IMNetwork::installResourceLookup();
  }
  void TearDown() override {
    IMPanelHost::resourceJson() = nullptr;
    IMNetwork::forgetResources();
    community_set_storage_folder("");
    NetworkReachability::setForcedReachable(std::nullopt);
    CommunityScreenTest::TearDown();
  }
};

TEST_F(ShownTabsTest, CommunityNavigationLoadsThePageInTheBrowserItPoppedTo) {
  auto tabs = SkTabController::make();
  window_->setRootViewController(tabs);
  tabs->setSelectedIndex(1);
  window_->layoutIfNeeded();
  auto nav = std::dynamic_pointer_cast<UINavigationController>(tabs->viewControllers()[1]);
  auto browser = std::dynamic_pointer_cast<IMWebViewController>(nav->viewControllers().front());
  ASSERT_TRUE(browser && browser->webView()) << "the browser's view did not load";
  auto web = browser->webView();
  ASSERT_TRUE(waitUntil([&] { return web->URL() && !web->isLoading(); }));
  nav->pushViewController(UIViewController::make(), false);
  tabs->setSelectedIndex(0);

  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppWebNavigateNotification, NSAny("/sketch/42"));
  EXPECT_EQ(tabs->selectedIndex(), 1u);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  ASSERT_TRUE(waitUntil([&] { return !fake_.requestsTo("/sketch/42").empty() && !web->isLoading(); }));
  EXPECT_EQ(web->URL()->absoluteString(), fake_.url("/sketch/42"));
  EXPECT_EQ(fake_.requestsTo("/sketch/42").size(), 1u);
}

}  // namespace
