// The controller of a card page: bar items, the scrolling page, popovers
// from a bar button and from a view, sheets, handled actions that close the
// page before their block runs, and a page narrowed on a phone.
#include "deck_fixture.h"
#include "panels/IMDeckController.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIScrollView.h"

namespace deck_test {
namespace {

// Swaps the fixture's plain host view for a navigation screen, so that pages have a bar button, a
// screen and a root controller to be presented from. The tests read
// nav_->presentedViewController() to tell whether a page is up.
class DeckControllerTest : public DeckTest {
 protected:
  // A navigation screen as the window's root, with a bar button item.
  void SetUp() override {
    DeckTest::SetUp();
    // The fixture's popoverParentView() returns the window's first subview at the moment it is
    // called, so a host view left here could be taken for the root's view.
    host_->removeFromSuperview();
    screen_ = UIViewController::make();
    item_ = UIBarButtonItem::itemWithTitle("Menu", UIBarButtonItemStylePlain, nullptr);
    screen_->navigationItem().setRightBarButtonItem(item_);
    nav_ = UINavigationController::make(screen_);
    window_->setRootViewController(nav_);
    // Lays out the bar now, since a test measures item_->view() to find the popover's anchor.
    window_->layoutIfNeeded();
  }
  std::shared_ptr<UIViewController> screen_;
  std::shared_ptr<UIBarButtonItem> item_;
  std::shared_ptr<UINavigationController> nav_;
};

TEST_F(DeckControllerTest, CancelAndDoneCloseThePageThenRunTheirBlocks) {
  EXPECT_FALSE(IMDeckController::initWithLayout("MenuShare.json", NSAny(), 0)->deck() == nullptr);
  auto bare = IMDeckController::initWithLayout("MenuShare.json", NSAny(), 0);
  bare->view();
  EXPECT_FALSE(bare->navigationItem().leftBarButtonItem());
  EXPECT_FALSE(bare->navigationItem().rightBarButtonItem());
  for (bool cancel : {true, false}) {
    auto page = IMDeckController::initWithLayout("MenuShare.json", NSAny(), IMDeckOptionCancelButton | IMDeckOptionDoneButton);
    page->view();
    auto left = page->navigationItem().leftBarButtonItem(), right = page->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->systemItem(), UIBarButtonSystemItemCancel);
    EXPECT_EQ(right->systemItem(), UIBarButtonSystemItemDone);
    // The page sits in a navigation controller of its own, so what nav_ presents is that wrapper
    // and not the page itself.
    nav_->presentViewController(UINavigationController::make(page), false);
    ASSERT_TRUE(nav_->presentedViewController());
    std::string ran;
    // Makes a block that notes, at the moment it runs, whether anything is still presented. The
    // text pointer is captured by value because the parameter is gone once record returns. If no
    // block runs, ran stays empty and the comparison fails.
    auto record = [&](const char* what) {
      return [&, what] { ran = std::string(what) + (nav_->presentedViewController() ? " while shown" : " after closing"); };
    };
    page->setCancelBlock(record("cancel"));
    page->setDoneBlock(record("done"));
    (cancel ? left : right)->performAction();
    im_run_loop_drain();
    EXPECT_EQ(ran, cancel ? "cancel after closing" : "done after closing");
  }
}

TEST_F(DeckControllerTest, AScrollingPageHasThePageAsItsContent) {
  auto page = IMDeckController::initWithLayout("TallPage.json", NSAny(), IMDeckOptionScrollView);
  nav_->pushViewController(page, false);
  window_->layoutIfNeeded();
  auto scroll = page->scrollView();
  ASSERT_TRUE(scroll);
  EXPECT_EQ(page->deck()->rootView()->superview(), scroll);
  EXPECT_EQ(scroll->contentSize().width, page->deck()->desiredSize().width);
  EXPECT_EQ(scroll->contentSize().height, 1820);
  EXPECT_EQ(page->deck()->desiredSize().height, 1820);
  // The scroll view fills the safe area of the page, which a drag scrolls.
  EXPECT_LT(scroll->bounds().size.height, 1820);
  UITouchInjector in(window_);
  CGPoint p = centre(scroll);

  in.down(1, p, im_clock_now());
  // Ten steps of 30 points, 0.01 s apart: the last lands at p.y - 300, where the finger lifts. The
  // check below asks for more than 200, so up to 100 points may be used up before scrolling
  // starts.
  for (int i = 1; i <= 10; ++i) in.move(1, {p.x, p.y - 30 * i}, im_clock_now() + 0.01 * i);
  in.up(1, {p.x, p.y - 300}, im_clock_now() + 0.11);
  im_run_loop_drain();
  EXPECT_GT(scroll->contentOffset().y, 200);
}

TEST_F(DeckControllerTest, ABarButtonPopoverWithoutAParentClosesByATapOutside) {
  auto page = IMDeckController::initWithLayout("MenuShare.json", NSAny(), 0);
  int dismissed = 0;
  page->setDismissed([&] { dismissed++; });
  page->presentFromBarButton(item_, nullptr);
  ASSERT_EQ(nav_->presentedViewController(), page);
  EXPECT_TRUE(page->nativePopover());
  EXPECT_EQ(page->nativePopoverParentVc(), nav_);  // the key window's root
  EXPECT_EQ(page->presentingButton(), item_);
  auto popover = page->popoverPresentationController();
  EXPECT_EQ(popover->barButtonItem(), item_);
  EXPECT_EQ(popover->permittedArrowDirections(), static_cast<unsigned>(UIPopoverArrowDirectionAny));
  EXPECT_EQ(page->preferredContentSize().width, 216);
  EXPECT_EQ(page->preferredContentSize().height, 108);
  EXPECT_EQ(page->view()->frame().size.width, 216);
  // The button and the page are both converted to window coordinates so that they can be compared;
  // no overlap means the popover leaves its button uncovered.
  CGRect anchor = item_->view()->convertRectToView(item_->view()->bounds(), nullptr);
  EXPECT_FALSE(CGRectIntersectsRect(anchor, page->view()->convertRectToView(page->view()->bounds(), nullptr)));
  tapOutside();
  EXPECT_FALSE(nav_->presentedViewController());
  EXPECT_EQ(dismissed, 1);
  EXPECT_FALSE(page->nativePopover());
  EXPECT_FALSE(page->nativePopoverParentVc());
  // The page can be shown again; its deck is kept.
  auto deck = page->deck();
  page->presentFromBarButton(item_, nullptr);
  EXPECT_EQ(nav_->presentedViewController(), page);
  EXPECT_EQ(page->deck(), deck);
  page->dismissWithCompletion(nullptr);  // a shown page and its parent hold each other
}

TEST_F(DeckControllerTest, HandledActionsCloseThePageFirst) {
  auto button = UIView::make(CGRectMake(40, 200, 80, 40));
  screen_->view()->addSubview(button);
  window_->layoutIfNeeded();
  auto page = IMDeckController::initWithLayout("MenuShare.json", NSAny(), 0);
  std::vector<std::string> log;
  // One action has its own block and the rest go to the general one, which is given the action's
  // name. The exact log below, one entry per tap, also shows that "share" does not reach both.
  page->handleCommand("share", [&] { log.push_back(nav_->presentedViewController() ? "share shown" : "share closed"); });
  page->handleCommandsWithBlock([&](const std::string& a) {
    log.push_back(a + (nav_->presentedViewController() ? " shown" : " closed"));
  });
  // Row 0 sends "share" and row 1 "print". The page is presented anew in each pass because the tap
  // before has closed it.
  for (int row : {0, 1}) {
    page->presentFromView(button);
    EXPECT_EQ(page->nativePopoverParentVc(), screen_);  // the button's own screen
    ASSERT_EQ(nav_->presentedViewController(), page);
    EXPECT_EQ(page->popoverPresentationController()->sourceView(), button);
    tap(page->deck()->rootView()->subviews()[static_cast<size_t>(row)]);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"share closed", "print closed"}));
  // Closing a page that is not shown runs the block at once.
  bool ran = false;
  // No run loop drain stands between this call and the check, so a block that was merely queued
  // would fail it.
  page->dismissWithCompletion([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(DeckControllerTest, ASheetIsPresentedFromTheTopMostControllerAndClosesItself) {
  auto first = IMDeckController::initWithLayout("MenuShare.json", NSAny(), 0);
  // With first already up, neither nav_ nor screen_ is on top any more, so the sheet has to go on
  // first.
  first->presentFromBarButton(item_, screen_);
  auto sheet = IMDeckController::initWithLayout("MenuShare.json", NSAny(), 0);
  sheet->presentModal();
  EXPECT_EQ(first->presentedViewController(), sheet);
  EXPECT_EQ(sheet->modalPresentationStyle(), UIModalPresentationFormSheet);
  EXPECT_EQ(sheet->view()->frame().size.width, 216);
  bool closed = false;
  // A block that runs while the sheet is still up stores false, and one that never runs leaves
  // closed false, so both cases fail the check.
  sheet->dismissWithCompletion([&] { closed = !first->presentedViewController(); });
  EXPECT_TRUE(closed);
  EXPECT_EQ(nav_->presentedViewController(), first);
}

TEST_F(DeckControllerTest, APageWiderThanAPhoneIsNarrowed) {
  // Both passes use the same 414 point wide view, so the profile alone decides the width: the pad
  // keeps the layout's 600, the phone cuts it to 414.
  for (auto [pad, profile] : {std::pair{true, UIDeviceProfile::padPro()}, std::pair{false, UIDeviceProfile::phone()}}) {
    setUpProfile(profile);
    auto page = IMDeckController::initWithLayout("WidePage.json", NSAny(), 0);
    page->view()->setFrame(CGRectMake(0, 0, 414, 600));
    page->view()->layoutIfNeeded();
    EXPECT_EQ(page->deck()->rootView()->frame().size.width, pad ? 600 : 414);
    EXPECT_EQ(page->deck()->rootView()->frame().size.height, 50);
  }
}

TEST_F(DeckControllerTest, TheBackgroundAndThePopoverFollowTheTheme) {
  auto page = IMDeckController::initWithLayout("MenuShare.json", NSAny(), 0);
  page->presentFromBarButton(item_, nullptr);
  EXPECT_EQ(IMDeck::colorToCSS(*page->view()->backgroundColor()), "#161616");
  // theme() sets both of these keys again in the next SetUp, so the values do not reach later
  // tests of this fixture.
  IMStyle::setColor(color_from_rgb_hex(0xf0f0f0), kIMStyleBodyBg);
  IMStyle::setColor(color_from_rgb_hex(0x203040), kIMStyleNavbarBg);
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppThemeChangedNotification);
  EXPECT_EQ(IMDeck::colorToCSS(*page->view()->backgroundColor()), "#f0f0f0");
  auto bg = page->popoverPresentationController()->backgroundColor();
  ASSERT_TRUE(bg);
  EXPECT_EQ(IMDeck::colorToCSS(*bg), "#203040");
  // The six-digit CSS text matched although the colour is translucent, so the alpha needs a check
  // of its own.
  EXPECT_NEAR(bg->alpha(), 0.75, 1e-6);
  // One fetch for the whole test: the theme change recolours the page without reading its layout
  // again.
  EXPECT_EQ(fetches_["MenuShare.json"], 1);
  page->dismissWithCompletion(nullptr);
}

}  // namespace
}  // namespace deck_test
