// The start screen: which page it builds where with and without network,
// the user and challenge replies reaching the page, actions turned into
// commands (the community's plain-http address made https), the logout
// question, the bar's buttons and the start-screen setting.
#include <gtest/gtest.h>

#include "app/IMHomeController.h"
#include "desktop/IMDesktopViewController.h"
#include "gallery/SkGalleryNotifications.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMPanelHost.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/net/NetworkReachability.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UISegmentedControl.h"
#include "tests/community/community_screen_fixture.h"

namespace {

// The fixture points the screen's requests at the fake service and records two kinds of
// notification in posted_ as text. Tests compare that list as a whole, so an extra or repeated
// post fails them just as a missing one does.
class HomeTest : public CommunityScreenTest {
 protected:
  void SetUp() override {
    // The base class goes first because the lines below use its fake service and build on its
    // settings.
    CommunityScreenTest::SetUp();
    NetworkReachability::setForcedReachable(true);
    community_set_storage_folder(fake_.baseAddress());  // the layouts sync asks the fake
    IMNetwork::installResourceLookup();                 // card pages from the bundle, as at launch
    // The avatar address is built from the fake's own, so loading the picture also stays inside
    // the test.
    fake_.reply("/me", 200,
                R"({"id": 1001, "nickname": "Anonymous", "canLogout": true, "avatar": ")" + fake_.url("/av/1001") +
                    R"("})");
    for (const char* name : {IMAppRunCommandNotification, IMAppSavedSketchesNotification}) {
      // An entry is the notification's name, followed by a space and the object when that is a
      // string; a post without one leaves the bare name. The block takes the name by value, since
      // the loop variable is gone when it runs, and holds this, so the observers must not outlive
      // the fixture.
      tokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
          name, NSAny(), [this, name](const NSNotification& n) {
            posted_.push_back(std::string(name) + (n.object().isString() ? " " + n.object().stringValue() : ""));
          }));
    }
  }
  void TearDown() override {
    // Removing the observers first means that nothing posted during the rest of the teardown
    // reaches posted_.
    for (auto& token : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(token);
    IMPanelHost::resourceJson() = nullptr;
    IMNetwork::forgetResources();
    community_set_storage_folder("");
    NetworkReachability::setForcedReachable(std::nullopt);
    // The base teardown comes last, mirroring SetUp, after this fixture's own lookup, folder and
    // network settings are undone.
    CommunityScreenTest::TearDown();
  }
  // The screen shown in the root tabs, with the replies it asked for in.
  std::shared_ptr<IMHomeController> shownHome() {
    auto home = IMHomeController::make();
    showInTabs(home);
    return home;
  }
  std::vector<NSNotificationObserverToken> tokens_;
  // Posts are kept in the order they arrive. Tests clear the list between steps to look at one
  // action alone.
  std::vector<std::string> posted_;
};

// The layout and the deck's parent have to change together: online the deck lies in the scroll
// view, offline directly in the controller's view.
TEST_F(HomeTest, OnlineThePageScrollsOfflineItSitsInThePlainView) {
  struct Case {
    bool reachable;
    const char* layout;
    bool inScrollView;
  } cases[] = {{true, "PageHome.json", true}, {false, "PageHomeOffline.json", false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.layout);
    // The network state is forced before the screen is made, because the screen picks its layout
    // from it while it is built.
    NetworkReachability::setForcedReachable(c.reachable);
    auto home = shownHome();
    ASSERT_TRUE(home->deck());
    EXPECT_EQ(home->deck()->debugName(), c.layout);
    ASSERT_TRUE(home->scrollView());
    EXPECT_EQ(home->scrollView()->superview(), home->view());
    EXPECT_EQ(home->deck()->parentView(), c.inScrollView ? std::static_pointer_cast<UIView>(home->scrollView())
                                                         : home->view());
    // The scroll view exists offline too, but it has to stay empty, as the deck then sits beside
    // it and not in it.
    EXPECT_EQ(home->scrollView()->subviews().empty(), !c.inScrollView);
    EXPECT_GT(home->deck()->desiredSize().height, 0) << "the layout was not found";
    if (c.inScrollView) {
      // The content must be exactly as high as the deck wants to be; less would cut off the end of
      // the page and more would scroll into nothing.
      EXPECT_EQ(home->scrollView()->contentSize().height, home->deck()->desiredSize().height);
      EXPECT_EQ(home->scrollView()->contentInset().top, -64);
    }
    // The screen is taken off the window before the next case switches the network, so only the
    // new screen meets the change.
    window_->setRootViewController(nullptr);
  }
}

TEST_F(HomeTest, TheUserAndTodaysChallengeReachThePage) {
  auto home = shownHome();
  // The two replies arrive independently, so the wait ends only when the scope holds both. The
  // checks below then read settled data.
  ASSERT_TRUE(waitUntil([&] {
    const NSAny& scope = home->deck()->scope();
    return scope["currentUser"]["nickname"].isString() && scope["home"].isDictionary();
  }));
  EXPECT_EQ(home->deck()->scope()["currentUser"]["nickname"].stringValue(), "Anonymous");
  // This goes through the deck's template evaluation, as a layout's text would, and not just
  // through the raw scope.
  EXPECT_EQ(home->deck()->evaluate("{{home.news[0].title}}").stringValue(), "Weekly challenge: harbours");
  // One showing of the screen may ask for the home data once only; a second request would mean
  // that it loads twice.
  EXPECT_EQ(fake_.requestsTo("/api/v2/home").size(), 1u);
}

TEST_F(HomeTest, ActionsBecomeCommandsWithTheCommunityAddressMadeSecure) {
  auto home = shownHome();
  // The address changes only after the screen is up, so that its first requests still went to the
  // fake.
  community_set_base_address("https://app.inkmoor.app");
  // The table covers the edges of the rewrite: an address already secure stays as it is, a second
  // occurrence inside a query is changed too, and another host that merely has the community's
  // name in its path is left alone. Paths and plain names pass through unchanged, while the last
  // action posts nothing.
  struct Case {
    const char* action;
    const char* command;  // nullptr: no command
  } cases[] = {
      {"http://app.inkmoor.app/challenge/7", "https://app.inkmoor.app/challenge/7"},
      {"https://app.inkmoor.app/me", "https://app.inkmoor.app/me"},
      {"http://app.inkmoor.app/a?next=http://app.inkmoor.app/b", "https://app.inkmoor.app/a?next=https://app.inkmoor.app/b"},
      {"http://www.elsewhere.org/app.inkmoor.app", "http://www.elsewhere.org/app.inkmoor.app"},
      {"/challenge/today", "/challenge/today"},
      {"sketch-create", "sketch-create"},
      {"login-facebook", nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.action);
    posted_.clear();
    home->deck()->runAction(c.action);
    // With no command the wanted list stays empty, so the comparison also proves that nothing was
    // posted.
    std::vector<std::string> want;
    if (c.command) want.push_back(std::string(IMAppRunCommandNotification) + " " + c.command);
    EXPECT_EQ(posted_, want);
  }
  // The fake's address comes back before the fixture is torn down, so a late request does not go
  // to the real one.
  community_set_base_address(fake_.baseAddress());
}

TEST_F(HomeTest, LogoutAsksFirstAndSendsNothingWhenDeclined) {
  auto home = shownHome();
  // The first user request has to be counted before logging out; the second one, awaited further
  // down, then can only be the reload.
  ASSERT_TRUE(waitUntil([&] { return fake_.requestsTo("/me").size() == 1; }));
  home->deck()->runAction("logout");
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), kIMHomeLogoutQuestion);
  ASSERT_TRUE(alert->tapActionWithTitle("Cancel"));
  // A request that must not happen cannot be waited for, so the test gives it a second to show up
  // before it checks that none did.
  wait(1);
  EXPECT_TRUE(fake_.requestsTo("/logout").empty());
  EXPECT_FALSE(shownAlert());

  home->deck()->runAction("logout");
  ASSERT_TRUE(shownAlert());
  ASSERT_TRUE(shownAlert()->tapActionWithTitle("OK"));
  // Accepting the question must lead to a fresh request for the user, the second in all, so the
  // page does not go on showing the one who signed out.
  ASSERT_TRUE(waitUntil([&] { return fake_.requestsTo("/me").size() == 2; })) << "no fresh user after signing out";
  EXPECT_EQ(fake_.requestsTo("/logout").size(), 1u);
}

TEST_F(HomeTest, TheBarAndTitleNavigateLikeTheOtherScreens) {
  auto home = shownHome();
  auto segment = std::dynamic_pointer_cast<UISegmentedControl>(home->navigationItem().titleView());
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->titleForSegmentAtIndex(0), "INK");
  EXPECT_EQ(segment->titleForSegmentAtIndex(1), "MOOR");
  EXPECT_EQ(segment->selectedSegmentIndex(), 1);
  EXPECT_TRUE(segment->isMomentary());
  // The title is a segmented control of its own kind, so the controller's segmentControl has to be
  // empty.
  EXPECT_FALSE(home->segmentControl());

  const auto& right = home->navigationItem().rightBarButtonItems();
  ASSERT_EQ(right.size(), 2u);
  ASSERT_TRUE(home->navigationItem().leftBarButtonItem());
  for (auto& item : {home->navigationItem().leftBarButtonItem(), right[0], right[1]}) EXPECT_TRUE(item->image());
  // The title's change event and the second button on the right both lead to the saved sketches,
  // which gives two equal entries in the list.
  segment->sendActionsForControlEvents(UIControlEventValueChanged);
  right[1]->performAction();
  EXPECT_EQ(posted_, (std::vector<std::string>{IMAppSavedSketchesNotification, IMAppSavedSketchesNotification}));
  posted_.clear();
  // This time a real touch is sent, 10 points from the title's left edge and so on its first
  // segment. A touch could set off both the control and another handler, and the single entry
  // expected after the wait rules that out.
  const CGPoint onTitle = segment->convertPointToView(CGPointMake(10, segment->bounds().size.height / 2), nullptr);
  injector_->down(0, onTitle, now());
  injector_->up(0, onTitle, now() + 0.05);
  wait(0.5);
  EXPECT_EQ(posted_, std::vector<std::string>{IMAppSavedSketchesNotification}) << "a tap on the title goes once";

  posted_.clear();
  right[0]->performAction();
  auto menu = home->burgerMenu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->layoutName(), "BurgerCommunity.json");
  // A missing key would also read as false, so the test first makes sure that the flag is there as
  // a number.
  EXPECT_TRUE(menu->scope()["browser"].isNumber());
  EXPECT_FALSE(menu->scope()["browser"].boolValue());
  menu->deck()->runAction("/forum");
  // The wait lets the menu finish closing; afterwards the command must have been posted once and
  // nothing may still be presented.
  wait(1);
  EXPECT_EQ(posted_, (std::vector<std::string>{std::string(IMAppRunCommandNotification) + " /forum"}));
  EXPECT_FALSE(home->presentedViewController());
}

TEST_F(HomeTest, AfterAppearingTheStartScreenIsHome) {
  NSUserDefaults::standardUserDefaults()->setObject(NSAny("sketches"), "start-screen");
  auto home = IMHomeController::make();
  // Loading the view alone must leave the setting as it was. Only showing the screen in the tabs,
  // further down, may change it to "home".
  home->loadViewIfNeeded();
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("start-screen"), "sketches");
  showInTabs(home);
  wait(0.5);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("start-screen"), NSAny("home"));
  // The defaults are shared with other tests, so the key is removed and not left at "home".
  NSUserDefaults::standardUserDefaults()->removeObjectForKey("start-screen");
}

}  // namespace
