// The TV's frame and its portrait grid against the fake service: the feed
// it opens on, which root each device and orientation shows, leaving the
// pager, tapped thumbnails, the feed chooser, and the saved feed.
#include <gtest/gtest.h>

#include "community/IMTVFeedsTable.h"
#include "community/IMTVNavigationViewController.h"
#include "community/IMTVThumbsViewController.h"
#include "community/IMWebViewController.h"
#include "community/InkmoorTV.h"
#include "platform/photobrowser/PhotoPagerViewController.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIPopoverController.h"
#include "tests/community/tv_screen_fixture.h"

namespace inkmoor_test {
namespace {

// Opens the TV's frame in the fixture's window and looks at which root it shows and where the grid
// stands. The device profile and orientation have to be set before open(), since the frame picks
// its controllers from them.
class TVNavigation : public TVScreenTest {
 protected:
  std::shared_ptr<IMTVNavigationViewController> open(const std::optional<std::string>& start) {
    auto tv = IMTVNavigationViewController::initWithRootViewController(nullptr, start);
    // Being the window's root and laid out at once gives the controllers real sizes, which the
    // grid's positions depend on.
    window_->setRootViewController(tv);
    window_->layoutIfNeeded();
    return tv;
  }
  static std::shared_ptr<IMTVThumbsViewController> gridOf(const IMTVNavigationViewController& tv) {
    return std::dynamic_pointer_cast<IMTVThumbsViewController>(tv.portraitController());
  }
  // The grid shows the thumbnail of `index` within its visible band.
  static bool shows(IMTVThumbsViewController& grid, long index) {
    // Uses the layout's attributes instead of a cell, so an item scrolled out of view can still be
    // located. The middle of the item decides: one at y 200 with height 100 has its middle at 250,
    // outside a band from 0 to 240 but inside one from 20 to 260.
    auto cv = grid.scrollView();
    auto item = cv->layoutAttributesForItemAtIndexPath({0, index});
    if (!item) return false;
    const CGFloat mid = item->frame.origin.y + item->frame.size.height / 2;
    return mid >= cv->contentOffset().y && mid <= cv->contentOffset().y + cv->bounds().size.height;
  }
};

// A saved number is brought into range, 17 becoming 2 and -3 becoming 0, and keeps its saved key
// and title. A saved value that is text counts as nothing saved, so its key and title are ignored
// as well.
TEST_F(TVNavigation, OpensOnTheAddressedFeedElseTheSavedOne) {
  struct Case {
    const char* start;   // nullptr: none
    NSAny savedFeed;     // nil: nothing saved
    int64_t feed;
    const char* key;     // nullptr: no key
    const char* title;
  } cases[] = {
      {"/tag/flowers", NSAny(), 13, "flowers", nullptr},
      {"/featuredSketches", NSAny(), 0, nullptr, "Featured sketches"},
      {nullptr, NSAny(17), 2, "9", "Saved"},
      {nullptr, NSAny(-3), 0, "9", "Saved"},
      {nullptr, NSAny("5"), 0, nullptr, "Featured sketches"},
      {"/help", NSAny(11), 11, "9", "Saved"},  // an address naming no feed: the saved one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start ? c.start : c.savedFeed.description());
    auto defaults = NSUserDefaults::standardUserDefaults();
    const bool saved = !c.savedFeed.isNil();
    defaults->setObject(c.savedFeed, "imtv:feed");  // nil removes it
    // Key and title are stored even beside the text value "5", which is how that case shows that
    // they are not used on their own.
    defaults->setObject(saved ? NSAny("Saved") : NSAny(), "imtv:feedTitle");
    defaults->setObject(saved ? NSAny("9") : NSAny(), "imtv:feedKey");
    auto tv = open(c.start ? std::optional<std::string>(url(c.start)) : std::nullopt);
    auto& source = *tv->dataSource();
    EXPECT_EQ(source.feed(), c.feed);
    EXPECT_EQ(source.feedKey().isNil(), c.key == nullptr);
    if (c.key) {
      EXPECT_EQ(source.feedKey().stringValue(), c.key);
    }
    // A tag feed opened by address has no title yet; one comes with its first page.
    EXPECT_EQ(source.feedTitle().isNil(), c.title == nullptr);
    if (c.title) {
      EXPECT_EQ(source.feedTitle().stringValue(), c.title);
    }
  }
}

TEST_F(TVNavigation, APhoneShowsTheGridInEveryOrientation) {
  device(false, true);
  fake_.reply("/featuredSketches/1", 200, feedPage(1, 3));
  auto tv = open(std::nullopt);
  // The device is already in landscape here, yet a phone has no landscape controller to switch to.
  EXPECT_FALSE(tv->landscapeController());
  ASSERT_TRUE(gridOf(*tv));
  EXPECT_EQ(tv->viewControllers().front(), tv->portraitController());
  for (UIInterfaceOrientation o : {UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationPortrait,
                                   UIInterfaceOrientationLandscapeRight}) {
    tv->switchToOrientation(o);
    EXPECT_EQ(tv->viewControllers().front(), tv->portraitController());
  }
  // A size change reaches the frame by another call than switchToOrientation, so it is checked
  // separately; the single controller shows that nothing was pushed.
  tv->viewWillTransitionToSize(CGSizeMake(800, 400));
  EXPECT_EQ(tv->viewControllers().size(), 1u);
  EXPECT_EQ(tv->viewControllers().front(), tv->portraitController());
}

TEST_F(TVNavigation, APadTurnsBetweenTheViewerAndTheGridKeepingTheSketch) {
  device(true, true);
  fake_.reply("/featuredSketches/1", 200, feedPage(1, 30));
  // An empty second page keeps the list at 30 sketches when a screen asks for more.
  fake_.reply("/featuredSketches/2", 200, R"({"sketches": []})");
  auto tv = open(std::nullopt);
  ASSERT_TRUE(std::dynamic_pointer_cast<InkmoorTV>(tv->viewControllers().front()));
  auto& source = *tv->dataSource();
  ASSERT_TRUE(waitUntil([&] { return source.sketches().size() == 30; }));
  source.setSelection(21);

  tv->viewWillTransitionToSize(CGSizeMake(400, 800));
  // Turning replaces the root instead of pushing onto it, so there is no way back to the viewer on
  // the stack.
  ASSERT_EQ(tv->viewControllers().size(), 1u);
  EXPECT_EQ(tv->viewControllers().front(), tv->portraitController());
  window_->layoutIfNeeded();
  auto grid = gridOf(*tv);
  EXPECT_TRUE(shows(*grid, 21));
  // Without this check, a grid tall enough to show everything would pass without having scrolled
  // to sketch 21.
  EXPECT_FALSE(shows(*grid, 0));

  // Leaving the pager at sketch 12 selects it and brings it into the grid.
  tv->pushViewController(std::make_shared<PhotoPagerViewController>(tv->dataSource(), 0), false);
  // Moves the grid away from where the turn left it, so that its position after the pop comes from
  // the pager's sketch.
  grid->scrollToIndex(0);
  auto pager = std::dynamic_pointer_cast<PhotoPagerViewController>(tv->topViewController());
  ASSERT_TRUE(pager);
  pager->setCurrentIndex(12);
  // Without animation the pop is complete on return, and the selection and grid can be checked
  // straight away.
  tv->popViewControllerAnimated(false);
  EXPECT_EQ(tv->topViewController(), tv->portraitController());
  EXPECT_EQ(source.selection(), 12u);
  EXPECT_TRUE(shows(*grid, 12));

  tv->viewWillTransitionToSize(CGSizeMake(800, 400));
  EXPECT_EQ(tv->viewControllers().front(), tv->landscapeController());
}

TEST_F(TVNavigation, ATappedThumbnailOpensItsSketchPageInASmallBrowser) {
  device(false, false);
  fake_.reply("/featuredSketches/1", 200, feedPage(40, 3));
  fake_.reply("/featuredSketches/2", 200, R"({"sketches": []})");  // the grid asks for the next page at once
  auto tv = open(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return tv->dataSource()->sketches().size() == 3; }));
  gridOf(*tv)->didSelectThumbAtIndex(1);
  auto page = std::dynamic_pointer_cast<IMWebViewController>(tv->topViewController());
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->miniMode());
  // The page's ids start at 40, so the thumbnail at index 1 is sketch 41.
  EXPECT_EQ(page->startPage(), url("/sketch/41"));
  EXPECT_EQ(tv->viewControllers().size(), 2u);
}

TEST_F(TVNavigation, TheGridsFeedButtonTogglesAPopoverOnAPadAndPushesOnAPhone) {
  device(true, false);
  auto tv = open(std::nullopt);
  auto grid = gridOf(*tv);
  ASSERT_EQ(tv->topViewController(), grid);
  EXPECT_EQ(grid->changeFeedItem()->title(), "Change feed");
  grid->changeFeedTapped();
  ASSERT_TRUE(grid->popover());
  EXPECT_TRUE(grid->popover()->isPopoverVisible());
  EXPECT_EQ(grid->popover()->popoverContentSize().width, 280);
  grid->changeFeedTapped();
  // The second tap closes the popover and also lets go of it, so a further tap would begin with a
  // new one.
  EXPECT_FALSE(grid->popover());

  // The profile changes before a second frame is opened, because the button's title and what it
  // does depend on the device.
  device(false, false);
  auto phoneTV = open(std::nullopt);
  auto phoneGrid = gridOf(*phoneTV);
  EXPECT_EQ(phoneGrid->changeFeedItem()->title(), "Feed");
  phoneGrid->changeFeedTapped();
  auto chooser = std::dynamic_pointer_cast<IMTVFeedsTable>(phoneTV->topViewController());
  ASSERT_TRUE(chooser);
  chooser->didSelectRowAtIndexPath(*chooser->tableView(), {2, 1});  // "30 day tops"
  // On a phone the choice itself returns to the grid; the test pops nothing.
  EXPECT_EQ(phoneTV->topViewController(), phoneGrid);
  EXPECT_EQ(phoneTV->dataSource()->feed(), 5);
  EXPECT_EQ(phoneTV->dataSource()->feedTitle().stringValue(), "30 day tops");
}

TEST_F(TVNavigation, EveryTVScreenSavesTheFeedAsItGoes) {
  // A pad is needed because a phone has no viewer to test.
  device(true, true);
  auto tv = open(std::nullopt);
  auto viewer = std::dynamic_pointer_cast<InkmoorTV>(tv->landscapeController());
  auto grid = gridOf(*tv);
  const std::pair<const char*, std::function<void()>> screens[] = {
      {"frame", [&] { tv->viewWillDisappear(false); }},
      {"viewer", [&] { viewer->viewWillDisappear(false); }},
      {"grid", [&] { grid->viewWillDisappear(false); }},
  };
  for (const auto& [name, leave] : screens) {
    SCOPED_TRACE(name);
    // Clearing the defaults for each screen means the values found afterwards were saved by that
    // screen and not left by the one before.
    NSUserDefaults::resetStandardUserDefaults();
    auto& source = *tv->dataSource();
    source.setFeedTitle("Spring");
    source.setFeedKey("5");
    source.setFeed(10);
    leave();
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults->objectForKey("imtv:feed").integerValue(), 10);
    EXPECT_EQ(defaults->objectForKey("imtv:feedKey").stringValue(), "5");
    EXPECT_EQ(defaults->objectForKey("imtv:feedTitle").stringValue(), "Spring");
  }
  // A feed without key or title removes those two.
  tv->dataSource()->setFeedKey(NSAny());
  tv->dataSource()->setFeedTitle(NSAny());
  // The grid's case left "5" and "Spring" stored, so saving must remove them actively; merely
  // skipping nil values would leave the old key and title attached to the feed.
  tv->viewWillDisappear(false);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("imtv:feedKey").isNil());
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("imtv:feedTitle").isNil());
}

}  // namespace
}  // namespace inkmoor_test
