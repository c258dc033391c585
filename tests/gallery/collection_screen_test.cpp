// The collection screen's bars, driven by real drags on the grid: a pull
// from the top reveals the top toolbar and the lift snaps it open or shut;
// a drag from below the top never moves it; the bottom toolbar trades
// places with the tab bar; a theme change restyles and reloads.
#include <gtest/gtest.h>

#include <cmath>

#include "gallery/SkCollectionViewController.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarController.h"
#include "tests/uikit/uikit_fixture.h"

namespace {

// Reports an empty section, so the grid has no tiles to build, and counts how often it was asked.
// A rise in the count is how a test sees that the grid reloaded.
class CountingGrid : public SkCollectionViewController {
 public:
  using SkCollectionViewController::SkCollectionViewController;
  long numberOfItemsInSection(UICollectionView&, long) override {
    ++itemCountQueries;
    return 0;
  }
  int itemCountQueries = 0;
};

class CollectionScreenTest : public UIKitTest {
 protected:
  void SetUp() override {
    UIKitTest::SetUp();
    // The drags below rely on this size: their starting point (160, 240) is the middle of a 320 x
    // 480 window.
    window_->setFrame(CGRectMake(0, 0, 320, 480));
    grid_ = std::make_shared<CountingGrid>(nullptr);
    nav_ = UINavigationController::make(grid_);
    tabs_ = UITabBarController::make();
    tabs_->setViewControllers({nav_});
    window_->setRootViewController(tabs_);
    window_->layoutIfNeeded();
    // With no items the content is shorter than the grid, and a scroll view does not follow a
    // vertical drag then unless bouncing is switched on.
    grid_->collectionView()->setAlwaysBounceVertical(true);
    wait(1);
  }
  UIScrollView& scroller() { return *grid_->collectionView(); }
  // How far the content stands from its resting top (negative: pulled down).
  CGFloat pulled() { return scroller().contentOffset().y + scroller().adjustedContentInset().top; }
  // Reads the constraint's constant instead of the bar's frame, so the value is current even
  // before a layout pass.
  CGFloat toolbarHeight() { return grid_->toolbarHeightConstraint()->constant(); }

  // Drags a finger from the middle of the grid until the content stands
  // `offset` points from its resting top, and holds it there; `lift` ends
  // the drag.
  void dragTo(CGFloat offset) {
    CGPoint p{160, 240};
    injector_->down(0, p, t_ += 0.01);
    // Moves half a point at a time, for at most 800 moves or 400 points of finger travel. The loop
    // may also run out without arriving, so callers check the result themselves.
    for (int i = 0; i < 800 && std::abs(pulled() - offset) > 1e-6; ++i) {
      // Moving the finger down makes the offset smaller. To go from 0 to -30 the target is below
      // the present value, so y grows; to go from 0 to 30 it shrinks.
      p.y += offset < pulled() ? 0.5 : -0.5;
      injector_->move(0, p, t_ += 0.01);
    }
    // Remembered so that lift() raises the finger exactly where it stopped and adds no movement of
    // its own.
    finger_ = p;
  }
  void lift() {
    injector_->up(0, finger_, t_ += 0.01);
    // Gives the snap time to finish, so the checks see the final state and not a height on the
    // way.
    wait(1);
  }

  std::shared_ptr<CountingGrid> grid_;
  std::shared_ptr<UINavigationController> nav_;
  std::shared_ptr<UITabBarController> tabs_;
  CGPoint finger_{0, 0};
  // Event time, carried on through every drag and lift of a test so that no event is older than
  // the one before it.
  double t_ = 200;
};

TEST_F(CollectionScreenTest, StartsWithBothBarsClosed) {
  // Open or shut is recorded in three places: the controller's flag, the view's hidden state and
  // the height. They have to agree at rest.
  EXPECT_TRUE(grid_->toolbarHidden());
  EXPECT_TRUE(grid_->toolbar()->isHidden());
  EXPECT_EQ(toolbarHeight(), 0);
  EXPECT_TRUE(grid_->bottomToolbarHidden());
  EXPECT_TRUE(grid_->bottomToolbar()->isHidden());
  EXPECT_FALSE(tabs_->tabBar()->isHidden());
}

TEST_F(CollectionScreenTest, PullFromTopSnapsOnLift) {
  // The cases close in on the limit, half of the 44 point bar: a pull of 21 snaps shut and one of
  // 22 snaps open.
  struct Case {
    CGFloat pull;
    bool opens;
  } cases[] = {{-30, true}, {-10, false}, {-21, false}, {-22, true}, {-60, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pull);
    grid_->setToolbarHidden(true);
    // An earlier case may have left the bar open; the wait lets its closing end before the next
    // drag begins.
    wait(1);
    dragTo(c.pull);
    // While held, the bar is as tall as the pull, up to its full height: a pull of 30 shows 30
    // points, a pull of 60 shows 44.
    EXPECT_EQ(toolbarHeight(), std::min<CGFloat>(-c.pull, 44));
    EXPECT_FALSE(grid_->toolbar()->isHidden());
    lift();
    EXPECT_EQ(grid_->toolbarHidden(), !c.opens);
    EXPECT_EQ(toolbarHeight(), c.opens ? 44 : 0);
    EXPECT_EQ(grid_->toolbar()->isHidden(), !c.opens);
    // An open bar takes 44 points of top inset, so the content comes to rest below it instead of
    // under it.
    EXPECT_EQ(scroller().contentInset().top, c.opens ? 44 : 0);
  }
}

TEST_F(CollectionScreenTest, ScrollingUpFromOpenShrinksThenCloses) {
  grid_->setToolbarHidden(false);
  wait(1);
  ASSERT_EQ(toolbarHeight(), 44);
  dragTo(30);
  // The bar gives up what the content scrolled: 44 - 30 = 14. That is under half its height, so
  // the lift closes it.
  EXPECT_EQ(toolbarHeight(), 14);
  lift();
  EXPECT_TRUE(grid_->toolbarHidden());
  EXPECT_EQ(toolbarHeight(), 0);
  EXPECT_TRUE(grid_->toolbar()->isHidden());
}

TEST_F(CollectionScreenTest, ReopeningWhileClosingKeepsTheBarShown) {
  grid_->setToolbarHidden(false);
  wait(1);
  grid_->setToolbarHidden(true);
  // No wait between these two calls: the bar is asked to open while its closing is still under
  // way, and the end of that closing must not hide it afterwards.
  grid_->setToolbarHidden(false);
  wait(1);
  EXPECT_FALSE(grid_->toolbar()->isHidden());
  EXPECT_EQ(toolbarHeight(), 44);
}

TEST_F(CollectionScreenTest, PushingClosedContentUpRevealsNothing) {
  dragTo(10);
  EXPECT_EQ(toolbarHeight(), 0);
  lift();
  EXPECT_TRUE(grid_->toolbarHidden());
}

TEST_F(CollectionScreenTest, DragFromBelowTheTopNeverMovesTheToolbar) {
  // The content has to be taller than the window for an offset of 100 to be a real resting place
  // away from the top.
  scroller().setContentSize(CGSizeMake(320, 2000));
  scroller().setContentOffset(CGPointMake(0, 100));
  // Takes the offset from 100 to -50, well beyond the pull that opens the bar when a drag starts
  // at the top. Where the drag began decides, not where it ended.
  dragTo(pulled() - 150);
  EXPECT_EQ(toolbarHeight(), 0);
  lift();
  EXPECT_TRUE(grid_->toolbarHidden());
  EXPECT_TRUE(grid_->toolbar()->isHidden());
}

TEST_F(CollectionScreenTest, BottomToolbarTradesPlacesWithTabBar) {
  // Measured before the tab bar is hidden, and in window coordinates, since the two bars belong to
  // different parent views.
  const CGRect tabBar = tabs_->tabBar()->convertRectToView(tabs_->tabBar()->bounds(), nullptr);
  grid_->setBottomToolbarHidden(false);
  window_->layoutIfNeeded();  // a later layout keeps the tab bar hidden
  EXPECT_FALSE(grid_->bottomToolbar()->isHidden());
  EXPECT_FALSE(grid_->bottomView()->isHidden());
  EXPECT_TRUE(tabs_->tabBar()->isHidden());
  // The bottom bar stands where the tab bar stood, inside the window.
  auto inWindow = [](const auto& v) { return v->convertRectToView(v->bounds(), nullptr); };
  EXPECT_TRUE(CGRectEqualToRect(inWindow(grid_->bottomView()), tabBar));
  // The background view fills the tab bar's whole area, while the toolbar itself takes just its
  // own height along the top edge.
  EXPECT_TRUE(CGRectEqualToRect(inWindow(grid_->bottomToolbar()),
                                CGRectMake(0, tabBar.origin.y, 320, UIToolbar::kHeight)));
  grid_->setBottomToolbarHidden(true);
  EXPECT_TRUE(grid_->bottomToolbar()->isHidden());
  EXPECT_FALSE(tabs_->tabBar()->isHidden());
}

TEST_F(CollectionScreenTest, ThemeChangeRestylesAndReloads) {
  // The style colours are shared by the whole program, so they are kept here and put back at the
  // end for the tests that follow.
  auto oldBody = IMStyle::color(kIMStyleBodyBg);
  auto oldBar = IMStyle::color("$navbar-bg");
  auto red = UIColor::colorWithRed(1, 0, 0, 1);
  auto blue = UIColor::colorWithRed(0, 0, 1, 1);
  IMStyle::setColor(red, kIMStyleBodyBg);
  IMStyle::setColor(blue, "$navbar-bg");
  int queries = grid_->itemCountQueries;
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppThemeChangedNotification);
  // The reload may wait for the next layout; forcing one makes the grid ask for its item count
  // now.
  grid_->collectionView()->layoutIfNeeded();
  EXPECT_TRUE(grid_->collectionView()->backgroundColor()->isEqual(*red));
  for (const auto& bar : {grid_->bottomToolbar(), grid_->bottomView(), grid_->toolbarBg()})
    EXPECT_TRUE(bar->barTintColor()->isEqual(*blue));
  // Compares with the count taken just before the notification. How many times the grid asks is
  // left open; one more is enough.
  EXPECT_GT(grid_->itemCountQueries, queries);
  IMStyle::setColor(oldBody, kIMStyleBodyBg);
  IMStyle::setColor(oldBar, "$navbar-bg");
}

}  // namespace
