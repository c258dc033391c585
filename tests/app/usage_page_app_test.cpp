// The shell opens the usage page over the window's root view controller and
// fills it; without a root view controller nothing opens.
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMPanelHost.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_paths.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/test_support.h"
#include "util/json_file.h"

namespace {

TEST(UsagePageApp, ShowUsageStatsPresentsTheMeasuredPageOverTheRoot) {
  im_set_main_thread();
  inkmoor_test::TempDir home;
  ns_container_set_path(home.path().string());
  UIApplication::setSharedApplication(std::make_shared<UIApplication>());
  IMPanelHost::resourceJson() = [](const std::string& layout) {
    return json_load_file((inkmoor_test::sourceDir() / "resources" / layout).string());
  };
  auto window = UIWindow::make(CGRectMake(0, 0, 600, 500));
  window->makeKeyAndVisible();
  auto app = AppDelegate::shared();
  app->setWindow(window);

  app->showUsageStats();  // no root view controller: nothing to present over

  auto root = UIViewController::make();
  window->setRootViewController(root);
  app->showUsageStats();
  auto nav = std::dynamic_pointer_cast<UINavigationController>(root->presentedViewController());
  ASSERT_TRUE(nav);
  auto page = std::dynamic_pointer_cast<IMDeckController>(nav->topViewController());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->title(), "Usage Stats");
  EXPECT_EQ(nav->modalPresentationStyle(), UIModalPresentationFormSheet);
  ASSERT_TRUE(im_run_loop_run_until([&] { return page->scope()["brushBytes"].isNumber(); }, 30));
  EXPECT_TRUE(page->scope()["free"].unsignedLongLongValue() > 0);

  root->dismissViewControllerAnimated(false);
  im_dispatch_wait_idle(30);
  im_run_loop_drain();
  app->setWindow(nullptr);
  IMPanelHost::resourceJson() = nullptr;
  UIApplication::setSharedApplication(nullptr);
  ns_container_set_path("");
}

}  // namespace
