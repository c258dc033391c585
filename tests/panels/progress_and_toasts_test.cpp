// The HUD, the loading screen, toasts and tips.
#include <gtest/gtest.h>

#include "panels/ActivityView.h"
#include "panels/IMLoadingViewController.h"
#include "panels/IMPanelHost.h"
#include "panels/IMToast.h"
#include "panels/IMToolTip.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPopTip.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UIToastCenter.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIWindow.h"

namespace {

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    clock_ = std::make_shared<ImVirtualClock>(20.0);
    im_clock_set(clock_);
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, 600, 400));
    window_->makeKeyAndVisible();
    injector_ = std::make_unique<UITouchInjector>(window_);
  }
  void TearDown() override {
    ActivityView::removeViewAnimated(false);
    im_run_loop_drain();
    IMPanelHost::desktopActive() = nullptr;
    im_device_reset_profile();
    UIApplication::setSharedApplication(nullptr);
    im_clock_set(nullptr);
  }
  void wait(double s) { im_run_loop_run_for(s); }
  void tap(CGPoint p) {
    injector_->down(1, p, im_clock_now());
    injector_->up(1, p, im_clock_now() + 0.05);
  }
  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<UIWindow> window_;
  std::unique_ptr<UITouchInjector> injector_;
};

TEST_F(ProgressTest, TheHudPanelFollowsItsFormulaAndOnlyOneShows) {
  EXPECT_FALSE(ActivityView::active());
  ActivityView::removeViewAnimated(true);  // nothing to remove
  ActivityView::setTitle("ignored");
  auto hud = ActivityView::showActivityForView(nullptr, "Saving...", true);
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->superview(), window_);
  CGSize i = hud->activityIndicator()->bounds().size;
  CGSize l = hud->activityLabel()->sizeThatFits({1e6, 1e6});
  CGFloat bar = hud->progressView()->bounds().size.height;
  CGRect panel = hud->borderView()->frame();
  EXPECT_EQ(panel.size.width, 15 + i.width + 15 + l.width + 15);
  EXPECT_EQ(panel.size.height, 15 + i.height + 15 + bar + 15);
  EXPECT_EQ(CGRectGetMidX(panel), 300);
  EXPECT_TRUE(CGRectEqualToRect(hud->frame(), window_->bounds()));
  ActivityView::setProgress(0.5f);
  EXPECT_EQ(hud->progressView()->progress(), 0.5f);
  // A second HUD replaces the first at once.
  auto second = ActivityView::showActivityForView(window_, "", false);
  EXPECT_EQ(hud->superview(), nullptr);
  EXPECT_EQ(ActivityView::current(), second);
  EXPECT_EQ(second->borderView()->backgroundColor(), nullptr);  // spinner only
  // The end of a fade removes the faded HUD only.
  ActivityView::removeViewAnimated(true);
  auto third = ActivityView::showActivityForView(window_, "Filling...", false);
  wait(1);
  EXPECT_EQ(second->superview(), nullptr);
  EXPECT_EQ(third->superview(), window_);
  EXPECT_TRUE(ActivityView::active());
  ActivityView::removeViewAnimated(true);
  wait(1);
  EXPECT_FALSE(ActivityView::active());
  EXPECT_EQ(third->superview(), nullptr);
}

TEST_F(ProgressTest, TheLoadingScreenShowsMigrationTexts) {
  auto loading = std::make_shared<IMLoadingViewController>();
  window_->setRootViewController(loading);
  EXPECT_EQ(loading->label()->text(), "Loading...");
  NSNotificationCenter::defaultCenter()->postNotificationName(IMLoadingDataMigrationNotification,
                                                              NSAny("Migrating data..."));
  EXPECT_EQ(loading->label()->text(), "Migrating data...");
  EXPECT_EQ(loading->label()->center().x, CGRectGetMidX(loading->view()->bounds()));
}

TEST_F(ProgressTest, ToastsLastTheirDurationAndFollowLinksOnce) {
  auto view = window_;
  IMToast::show(NSNotification("IMAppDesktopNotification", NSAny("Saved")), view);
  ASSERT_EQ(UIToastCenter::toastsOnView(view).size(), 1u);
  wait(0.9);
  EXPECT_EQ(UIToastCenter::toastsOnView(view).size(), 1u);
  wait(0.2);
  EXPECT_TRUE(UIToastCenter::toastsOnView(view).empty());
  IMToast::show("Long", view, 0, nullptr);
  wait(5.9);
  EXPECT_EQ(UIToastCenter::toastsOnView(view).size(), 1u);
  wait(0.2);
  EXPECT_TRUE(UIToastCenter::toastsOnView(view).empty());
  // A dictionary with a link: a tap follows it once.
  std::vector<std::string> links;
  auto info = NSAny::dictionary({{"message", NSAny("New comment")}, {"link", NSAny("community://post/7")}});
  IMToast::show(NSNotification("IMAppDesktopNotification", info), view,
                [&](const std::string& link) { links.push_back(link); });
  auto toast = UIToastCenter::toastsOnView(view).at(0);
  CGPoint c = toast->center();
  EXPECT_EQ(c.y, window_->safeAreaInsets().top + 72);
  tap(c);
  tap(c);
  EXPECT_EQ(links, std::vector<std::string>{"community://post/7"});
  // On a phone with the drawing desktop active the toast sits higher.
  im_device_set_profile(im_device_phone());
  IMPanelHost::desktopActive() = [] { return true; };
  EXPECT_EQ(IMToast::toastCenterInView(view).y, window_->safeAreaInsets().top + 28);
}

TEST_F(ProgressTest, TipsLeaveAfterFourSecondsAndHelpWaitsForATap) {
  auto target = UIView::make(CGRectMake(100, 100, 40, 40));
  window_->addSubview(target);
  auto tip = IMToolTip::presentTip("Pinch to zoom", target, window_, true);
  EXPECT_TRUE(tip->isShowing());
  EXPECT_GT(tip->frame().origin.y, 140);  // below its target
  wait(3.9);
  EXPECT_TRUE(tip->isShowing());
  wait(0.2);
  EXPECT_FALSE(tip->isShowing());
  auto help = IMToolTip::presentHelp("Tap a layer to select it", target, window_);
  EXPECT_EQ(help->borderWidth, 1);
  wait(10);
  EXPECT_TRUE(help->isShowing());
  tap({500, 350});
  EXPECT_FALSE(help->isShowing());
  // A tip at a bar button without a view on screen shows nothing.
  auto item = UIBarButtonItem::itemWithTitle("Layers", UIBarButtonItemStylePlain, nullptr);
  EXPECT_FALSE(IMToolTip::presentTip("x", item, true)->isShowing());
}

}  // namespace
