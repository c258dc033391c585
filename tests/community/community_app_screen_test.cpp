// The community web app screen against the fake service: the pages its
// buttons load, back and forward following the history, the title view
// by device, and the tab bar on flicks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "community/SkCommunityController.h"
#include "platform/base/im_log.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIButton.h"
#include "platform/web/WKNavigationDelegate.h"
#include "platform/web/WKWebView.h"
#include "tests/community/community_screen_fixture.h"

namespace {

// Every navigation the web view asks about, allowed.
struct Navigations : WKNavigationDelegate {
  // Requests in the order they were asked about. Tests clear the list before an action, so that
  // what it holds afterwards came from that action alone.
  std::vector<NSURLRequest> requests;
  void decidePolicyForNavigationAction(WKWebView&, const WKNavigationAction& action,
                                       std::function<void(WKNavigationActionPolicy)> decide) override {
    // Recorded before the decision is given, so a navigation counts as soon as it is asked about,
    // whether or not its page ever loads.
    requests.push_back(action.request());
    decide(WKNavigationActionPolicyAllow);
  }
};

class CommunityAppScreenTest : public CommunityScreenTest {
 protected:
  void SetUp() override {
    CommunityScreenTest::SetUp();
    // "/me" gets no page here; the button test checks only the address asked for.
    for (const char* path : {"/", "/search", "/help", "/next"})
      fake_.reply(path, 200, std::string("<title>page ") + path + "</title>", "text/html");
  }
  // The screen in the root tabs, its navigations recorded from the first.
  std::shared_ptr<SkCommunityController> show() {
    // Each call makes a new screen and new tabs but keeps the same recorder, so a test that calls
    // this twice gathers both screens' requests in one list unless it clears it.
    app_ = SkCommunityController::make();
    tabs_ = showInTabs(app_);
    // Set before the test first waits on the main loop; the start page's own navigation must be
    // caught too, and the first test counts on exactly one.
    app_->webView()->setNavigationDelegate(navigations_);
    return app_;
  }
  // A web view that has not begun its first load is not loading either, so the URL check tells
  // "done" from "not started". Once one page has loaded this stays true until the next load
  // begins, so it cannot prove by itself that a button did nothing.
  bool finished() const { return !app_->webView()->isLoading() && app_->webView()->URL(); }
  std::vector<std::string> addresses() const {
    std::vector<std::string> out;
    for (auto& r : navigations_->requests) out.push_back(r.URL()->absoluteString());
    return out;
  }
  // The left bar items are ordered: back at 0, forward at 1. Valid only after show().
  bool backEnabled() { return app_->navigationItem().leftBarButtonItems().at(0)->isEnabled(); }
  bool forwardEnabled() { return app_->navigationItem().leftBarButtonItems().at(1)->isEnabled(); }
  std::vector<std::shared_ptr<UIView>> iconButtons() { return app_->navigationItem().titleView()->subviews(); }

  std::shared_ptr<SkCommunityController> app_;
  std::shared_ptr<UITabBarController> tabs_;
  std::shared_ptr<Navigations> navigations_ = std::make_shared<Navigations>();
};

TEST_F(CommunityAppScreenTest, TheStartPageAndEachIconButtonLoadTheirPage) {
  // The profile has to be in place before show(), since the title view's set of buttons depends on
  // the device.
  im_device_set_profile(im_device_pad_pro());
  show();
  ASSERT_TRUE(waitUntil([&] { return finished(); }));
  ASSERT_EQ(navigations_->requests.size(), 1u);
  EXPECT_EQ(addresses()[0], fake_.baseAddress()) << "the root, without a trailing slash";
  EXPECT_EQ(navigations_->requests[0].timeoutInterval(), 60);
  EXPECT_EQ(navigations_->requests[0].cachePolicy(), NSURLRequestUseProtocolCachePolicy);

  // Home, TV, profile, feed, search, help on a pad; TV and feed do nothing.
  const char* expected[] = {"/", nullptr, "/me", nullptr, "/search", "/help"};
  auto buttons = iconButtons();
  ASSERT_EQ(buttons.size(), 6u);
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(i);
    // Drops the previous page's request, so the count of one below belongs to this button.
    navigations_->requests.clear();
    std::static_pointer_cast<UIButton>(buttons[i])->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(waitUntil([&] { return finished(); }));
    // For a button that does nothing, finished() already holds from the page before and the wait
    // above returns at once. This extra time lets an unwanted navigation show up before the list
    // is checked.
    wait(0.1);
    if (!expected[i]) {
      EXPECT_TRUE(navigations_->requests.empty());
      continue;
    }
    ASSERT_EQ(navigations_->requests.size(), 1u);
    EXPECT_EQ(addresses()[0], fake_.url(expected[i]));
    EXPECT_EQ(navigations_->requests[0].timeoutInterval(), 60);
  }
  navigations_->requests.clear();
  app_->navigationItem().rightBarButtonItem()->performAction();
  wait(0.1);
  EXPECT_TRUE(navigations_->requests.empty()) << "the menu does nothing";
}

TEST_F(CommunityAppScreenTest, TheTitleViewHoldsFourButtonsOnAPhoneAndSixOnAPad) {
  struct Case {
    const char* name;
    ImDeviceProfile device;
    CGFloat width;
    size_t buttons;
  } cases[] = {{"phone", im_device_phone(), 176, 4}, {"pad", im_device_pad_pro(), 264, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    im_device_set_profile(c.device);
    show();
    auto titleView = app_->navigationItem().titleView();
    EXPECT_EQ(titleView->frame().size.width, c.width);
    EXPECT_EQ(titleView->frame().size.height, 44);
    auto buttons = iconButtons();
    ASSERT_EQ(buttons.size(), c.buttons);
    for (size_t i = 0; i < buttons.size(); ++i) {
      auto b = std::static_pointer_cast<UIButton>(buttons[i]);
      // Buttons stand edge to edge from the left, so button 2 starts at x = 88.
      EXPECT_TRUE(CGRectEqualToRect(b->frame(), CGRectMake(44.0 * static_cast<double>(i), 0, 44, 44))) << i;
      EXPECT_TRUE(b->currentImage()) << i;
      EXPECT_TRUE(b->showsTouchWhenHighlighted());
    }
    // The phone's third button is the feed, which does nothing; its fourth is search.
    if (c.buttons == 4) {
      // The start page has to finish first, or its request could arrive after the clear and be
      // counted with the presses.
      ASSERT_TRUE(waitUntil([&] { return finished(); }));
      navigations_->requests.clear();
      // Both are pressed before one wait: a single request, for "/search", shows that the feed
      // button added none.
      std::static_pointer_cast<UIButton>(buttons[2])->sendActionsForControlEvents(UIControlEventTouchUpInside);
      std::static_pointer_cast<UIButton>(buttons[3])->sendActionsForControlEvents(UIControlEventTouchUpInside);
      wait(0.1);
      ASSERT_EQ(navigations_->requests.size(), 1u);
      EXPECT_EQ(addresses()[0], fake_.url("/search"));
    }
    // Lets this screen's load end before the next pass replaces it.
    ASSERT_TRUE(waitUntil([&] { return finished(); }));
  }
}

TEST_F(CommunityAppScreenTest, BackAndForwardFollowTheHistoryAndStartDisabledOnEachAppearance) {
  show();
  EXPECT_FALSE(backEnabled());
  EXPECT_FALSE(forwardEnabled());
  ASSERT_TRUE(waitUntil([&] { return finished(); }));
  app_->handleSearch();
  // The history is now "/" then "/search", with "/search" current: something behind, nothing
  // ahead.
  ASSERT_TRUE(waitUntil([&] { return backEnabled(); }));
  EXPECT_FALSE(forwardEnabled());
  auto backButton = std::dynamic_pointer_cast<UIControl>(app_->navigationItem().leftBarButtonItems()[0]->view());
  ASSERT_TRUE(backButton);
  EXPECT_TRUE(backButton->isEnabled()) << "the bar's button follows its item, so a tap goes back";
  app_->navigationItem().leftBarButtonItems()[0]->performAction();  // back
  // Back on "/", the first entry, the two buttons have swapped states.
  ASSERT_TRUE(waitUntil([&] { return forwardEnabled(); }));
  EXPECT_FALSE(backEnabled());
  EXPECT_EQ(app_->webView()->URL()->absoluteString(), fake_.baseAddress());
  app_->navigationItem().leftBarButtonItems()[1]->performAction();  // forward
  ASSERT_TRUE(waitUntil([&] { return backEnabled() && !forwardEnabled(); }));

  // Away and back: both start disabled though the web view can go back,
  // and stay so until the history changes.
  auto nav = app_->navigationController();
  // Neither step is animated, so the screen disappears and reappears without a transition to wait
  // for.
  nav->pushViewController(UIViewController::make(), false);
  nav->popViewControllerAnimated(false);
  // Long enough to show that the buttons stay disabled, not merely start so.
  wait(1);
  EXPECT_TRUE(app_->webView()->canGoBack());
  EXPECT_FALSE(backEnabled());
  EXPECT_FALSE(forwardEnabled());
  // A new page changes the history, which is what brings the back button up to date again.
  app_->webView()->loadRequest(NSURLRequest(NSURL::URLWithString(fake_.url("/next"))));
  ASSERT_TRUE(waitUntil([&] { return finished() && backEnabled(); }));

  // While away, history changes reach nothing; nothing is observed twice.
  nav->pushViewController(UIViewController::make(), false);
  const auto staleBack = app_->navigationItem().leftBarButtonItems()[0];
  app_->webView()->goBack();
  // Going back from "/next" leaves it ahead, so canGoForward turning true shows that the step has
  // been taken.
  ASSERT_TRUE(waitUntil([&] { return finished() && app_->webView()->canGoForward(); }));
  EXPECT_TRUE(staleBack->isEnabled()) << "not observed while away";
}

TEST_F(CommunityAppScreenTest, AnUpwardFlickHidesTheTabBarOnceAndADownwardOneBringsItBack) {
  show();
  auto bar = tabs_->tabBar();
  const CGRect shown = bar->frame();
  const CGFloat h = shown.size.height;
  // With no height, the shown and hidden positions would be equal and the steps below would prove
  // nothing.
  ASSERT_GT(h, 0);
  auto scroll = app_->webView()->scrollView();
  // The steps run in order on one bar, each starting from the state the last one left: "up again"
  // needs the bar already hidden, and "down while hidden" brings it back.
  struct Step {
    const char* name;
    CGPoint velocity;
    const char* logged;
    CGFloat slidTo;  // the bar's y right after the flick
    bool hiddenAfter;
  } steps[] = {
      {"down while shown", {0, -1.5}, "scrollViewWillEndDragging velocity: {0, -1.5}", shown.origin.y, false},
      {"zero while shown", {3, 0}, "scrollViewWillEndDragging velocity: {3, 0}", shown.origin.y, false},
      {"up", {0, 2.5}, "scrollViewWillEndDragging velocity: {0, 2.5}", shown.origin.y + h, true},
      {"up again", {0, 4}, "scrollViewWillEndDragging velocity: {0, 4}", shown.origin.y + h, true},
      {"down while hidden", {0, -2}, "scrollViewWillEndDragging velocity: {0, -2}", shown.origin.y, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    ImLogCapture log;
    const bool wasHidden = bar->isHidden();
    CGPoint target = scroll->contentOffset();
    // The delegate is called directly in place of a real drag. A positive y velocity hides the
    // bar, a negative one shows it, and zero changes nothing even with sideways speed.
    scroll->scrollDelegate()->scrollViewWillEndDragging(*scroll, s.velocity, &target);
    EXPECT_TRUE(log.contains(s.logged));
    // The frame holds its final position at once, even while the slide is still running.
    EXPECT_EQ(bar->frame().origin.y, s.slidTo);
    // True only for "up" and "down while hidden"; the other steps ask for the state the bar is
    // already in.
    const bool slides = wasHidden != s.hiddenAfter;
    EXPECT_EQ(bar->isHidden(), slides ? false : wasHidden) << "un-hidden while it slides";
    if (slides) {
      wait(0.49);
      EXPECT_FALSE(bar->isHidden()) << "the slide takes half a second";
    }
    // After a slide this makes 0.49 + 0.02 = 0.51 seconds, just past its end, when the hidden flag
    // must have settled.
    wait(0.02);
    EXPECT_EQ(bar->isHidden(), s.hiddenAfter);
  }

  // Without a tab bar controller a flick only logs.
  auto alone = SkCommunityController::make();
  // Loaded by itself, outside any tabs, so there is no bar to move.
  alone->loadViewIfNeeded();
  CGPoint target{0, 0};
  ImLogCapture log;
  alone->scrollViewWillEndDragging(*alone->webView()->scrollView(), CGPointMake(0, 1), &target);
  EXPECT_TRUE(log.contains("scrollViewWillEndDragging velocity: {0, 1}"));
}

}  // namespace
