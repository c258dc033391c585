// Themed navigation, the scale-and-fade transition, the section header and
// the deck popovers.
#include <gtest/gtest.h>

#include "panels/IMNavigationAnimator.h"
#include "panels/IMNavigationController.h"
#include "panels/IMPanelHost.h"
#include "panels/IMPopoverController.h"
#include "panels/IMStyle.h"
#include "panels/IMTableViewHeaderView.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIWindow.h"
#include "util/UIColorAdditions.h"

namespace {

// Runs each test on a virtual clock in a 500 by 400 window with a known theme. The hook, the
// profile, the application and the clock are global, so TearDown puts each of them back for the
// next test.
class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    clock_ = std::make_shared<ImVirtualClock>(30.0);
    im_clock_set(clock_);
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, 500, 400));
    window_->makeKeyAndVisible();
    IMStyle::setColor(color_from_rgb_hex(0x161616), kIMStyleBodyBg);
    IMStyle::setColor(color_from_rgb_hex(0x161616), kIMStyleNavbarBg);
    IMStyle::setColor(color_from_rgb_hex(0xe0e0e0), kIMStyleNavbarTint);
    IMStyle::setColor(color_from_rgb_hex(0xe0e0e0), kIMStyleNavbarText);
    IMStyle::setColor(color_from_rgb_hex(0xc30c2b), kIMStyleAccent);
  }
  void TearDown() override {
    // Work left in the run loop may still need the application and the clock, so it is run before
    // they are removed.
    im_run_loop_drain();
    // A hook set by a test can hold the window, and clearing it releases that reference.
    IMPanelHost::popoverParentView() = nullptr;
    im_device_reset_profile();
    UIApplication::setSharedApplication(nullptr);
    im_clock_set(nullptr);
  }
  // A missing colour gives a readable word instead of a null dereference, so the comparison fails
  // with a clear message.
  static std::string css(const std::shared_ptr<UIColor>& c) { return c ? cssStringFromColor(*c) : "none"; }
  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<UIWindow> window_;
};

TEST_F(NavigationTest, APushWithTheAnimatorTakesAQuarterSecondAndLeavesBothViewsPlain) {
  auto first = UIViewController::make();
  auto second = UIViewController::make();
  auto nav = IMNavigationController::make(first);
  auto animator = std::make_shared<IMNavigationAnimator>();
  // The delegate has to be set before the push, because the navigation controller gets its
  // transition from there.
  nav->setDelegate(animator);
  window_->setRootViewController(nav);
  nav->pushViewController(second, true);
  EXPECT_TRUE(animator->animationPresenting());
  EXPECT_TRUE(nav->isTransitioning());
  // The two checks close in on the duration: still running after 0.24 seconds, finished after 0.24
  // + 0.02 = 0.26.
  im_run_loop_run_for(0.24);
  EXPECT_TRUE(nav->isTransitioning());
  im_run_loop_run_for(0.02);
  EXPECT_FALSE(nav->isTransitioning());
  EXPECT_TRUE(second->isAppeared());
  for (auto& v : {first->view(), second->view()}) {
    // The transition fades and scales the views, so both must end opaque and with an identity
    // transform; a leftover would show the next time the view appears.
    EXPECT_EQ(v->alpha(), 1);
    EXPECT_TRUE(CGAffineTransformIsIdentity(v->transform()));
  }
  nav->popViewControllerAnimated(true);
  // The same animator serves both directions, and this flag turns false for a pop. The 0.3 seconds
  // that follow are longer than the transition.
  EXPECT_FALSE(animator->animationPresenting());
  im_run_loop_run_for(0.3);
  EXPECT_EQ(nav->topViewController(), first);
}

TEST_F(NavigationTest, AThemeChangeRestylesEveryLiveNavigationBar) {
  auto a = IMNavigationController::make(UIViewController::make());
  auto b = IMNavigationController::make(UIViewController::make());
  // Asking for the view loads it, so both controllers have a styled bar before the theme changes.
  a->view();
  b->view();
  EXPECT_EQ(css(a->navigationBar()->barTintColor()), "#161616");
  IMStyle::setColor(color_from_rgb_hex(0xf0f0f0), kIMStyleNavbarBg);
  // Storing a new colour is followed by the notification, which is what the live controllers
  // listen for to style their bars again.
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppThemeChangedNotification);
  EXPECT_EQ(css(a->navigationBar()->barTintColor()), "#F0F0F0");
  EXPECT_EQ(css(b->navigationBar()->barTintColor()), "#F0F0F0");
  b.reset();  // a gone controller no longer listens
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppThemeChangedNotification);
}

// A data source with no rows, so no cell is needed. Only section 0 has a title; other sections
// return an empty one.
class Titles : public UITableViewDataSource {
 public:
  long numberOfRowsInSection(UITableView&, long) override { return 0; }
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView&, NSIndexPath) override { return nullptr; }
  std::string titleForHeaderInSection(UITableView&, long s) override { return s == 0 ? "Brushes" : ""; }
};

TEST_F(NavigationTest, SectionHeadersTakeTheAccentOnce) {
  auto table = UITableView::make(CGRectMake(0, 0, 300, 300));
  auto titles = std::make_shared<Titles>();
  table->setDataSource(titles);
  // The header class is registered before the first header is requested from the table.
  IMTableViewHeaderView::registerWithTable(*table);
  auto header = IMTableViewHeaderView::headerViewForTable(*table, 0);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->textLabel()->text(), "Brushes");
  window_->addSubview(header);
  // The accent and the 18 point font are checked after a layout pass, where the header does its
  // styling.
  header->layoutIfNeeded();
  EXPECT_EQ(css(header->textLabel()->textColor()), "#C30C2B");
  EXPECT_EQ(header->textLabel()->font()->pointSize(), 18);
  // White stands in for a colour set by someone else. A second layout finds the font already at 18
  // points and must not put the accent back.
  header->textLabel()->setTextColor(UIColor::whiteColor());
  header->setNeedsLayout();
  header->layoutIfNeeded();
  EXPECT_EQ(css(header->textLabel()->textColor()), "#FFFFFF");  // same font: left alone
  // A section with an empty title still gets a header view, with empty text instead of null.
  EXPECT_EQ(IMTableViewHeaderView::headerViewForTable(*table, 1)->textLabel()->text(), "");
  EXPECT_EQ(IMTableViewHeaderView::height(), 36);
}

TEST_F(NavigationTest, DeckPopupsAreFlatOnPhonesAndUseTheDefaultLookOnPads) {
  // Applied before the popovers are made, so that the default look has its background and arrow
  // images to hand out.
  IMStyle::applyGlobalAppearances();
  auto content = UIViewController::make();
  content->setPreferredContentSize({200, 120});
  // A window without subviews is the parent itself.
  IMPanelHost::popoverParentView() = [w = window_]() -> std::shared_ptr<UIView> {
    return w->subviews().empty() ? std::static_pointer_cast<UIView>(w) : w->subviews().front();
  };
  auto anchorView = UIView::make(CGRectMake(200, 40, 40, 30));
  {
    auto pad = std::make_shared<IMPopoverController>(content);
    // The window has no subviews yet, so the fallback applies. Once page is added below, the same
    // hook returns page.
    EXPECT_EQ(pad->parentView(), window_);
    EXPECT_TRUE(pad->look().backgroundImage);
    EXPECT_TRUE(pad->look().arrowUpImage);
  }
  // The look follows the profile at the time a popover is made, so the phone popover is created
  // only after this line.
  im_device_set_profile(im_device_phone());
  auto page = UIView::make(window_->bounds());
  window_->addSubview(page);
  page->addSubview(anchorView);
  auto phone = std::make_shared<IMPopoverController>(content);
  EXPECT_EQ(phone->parentView(), page);
  EXPECT_EQ(phone->look().backgroundImage, nullptr);
  EXPECT_EQ(phone->look().cornerRadius, 4);
  EXPECT_NEAR(phone->look().backgroundColor->alpha(), 0.85, 1e-6);
  EXPECT_EQ(phone->popoverLayoutMargins().left, 0);
  // The rectangle is given in the anchor view's own coordinates. Presenting without animation
  // makes the popover visible at once, so the checks need no run loop.
  phone->presentPopoverFromRect(anchorView->bounds(), anchorView, 15, false);
  ASSERT_TRUE(phone->isPopoverVisible());
  EXPECT_EQ(phone->backgroundView()->layer()->cornerRadius(), 4);
  // The flat look has no border: the content covers the background exactly.
  EXPECT_TRUE(CGRectEqualToRect(content->view()->frame(), phone->backgroundView()->frame()));
  // The anchor starts at y = 40 and is 30 high, so its lower edge is at 70, and the content begins
  // one arrow height below that.
  EXPECT_EQ(content->view()->frame().origin.y, 70 + UIPopoverController::kArrowHeight);
  phone->dismissPopoverAnimated(false);
  EXPECT_FALSE(phone->isPopoverVisible());
  // The fixed look makes its own arrow.
  CustomPopoverController custom;
  EXPECT_EQ(custom.look().arrowUpImage->size().width, 18);
  EXPECT_EQ(custom.popoverLayoutMargins().top, 20);
}

}  // namespace
