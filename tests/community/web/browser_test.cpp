// The community browser as the shell, the drawing screen and the TV show
// it: start pages, which bar buttons and shortcuts it has where, the
// burger menu's actions, the theme exchange with the page, the offline
// page, the badge, the diagnostics page, closing and the page's dialogs.
#include <gtest/gtest.h>

#include "community/IMTVDataSource.h"
#include "community/IMTVNotifications.h"
#include "community/IMTVThumbsViewController.h"
#include "community/InkmoorTV.h"
#include "gallery/SkGalleryNotifications.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UIToastCenter.h"
#include "canvas/SketchView.h"
#include "tests/community/web/web_fixture.h"

namespace inkmoor_test {
namespace {

// Opens the community browser in a modal sheet or a tab, drives it by its buttons, by commands and
// by the burger page's actions, and checks it by the pages loaded, the scripts run in its web
// view, the notifications posted and the navigation stack. Both ways of opening end in ready(),
// which installs the page's script answers and waits for the start page. Values in answers_, the
// device profile and a forced network state therefore have to be set before opening. Opening again
// replaces the shared browser and navigation controller.
class Browser : public WebScreenTest {
 protected:
  // Lets go of the browser before the base fixture is taken down, and resets the device profile,
  // which would otherwise carry a test's phone or pad over into the next one.
  void TearDown() override {
    browser_.reset();
    nav_.reset();
    im_device_reset_profile();
    WebScreenTest::TearDown();
  }
  // Shown as the drawing screen shows it: a modal sheet with a close block.
  void openModal(const std::string& start = "/start", bool closeBlock = true) {
    browser_ = IMWebViewController::make();
    browser_->setStartPage(start);
    // Without the block the browser is modal only by being presented, and has to close itself.
    if (closeBlock) browser_->setCloseBlock([this] { ++closed_; });
    nav_ = UINavigationController::make(browser_);
    root_->presentViewController(nav_, false);
    // No forced state counts as online. Forced offline, ready() must not wait for a page that will
    // never load.
    ready(NetworkReachability::forcedReachable().value_or(true));
  }
  void openInTabs() {
    browser_ = IMWebViewController::make();
    browser_->setStartPage("/start");
    nav_ = UINavigationController::make(browser_);
    tabs_ = UITabBarController::make();
    tabs_->setViewControllers({UIViewController::make(), nav_});
    // The browser sits in the second tab, so it is neither presented nor has a close block.
    tabs_->setSelectedIndex(1);
    window_->setRootViewController(tabs_);
    ready();
  }
  void ready(bool online = true) {
    browser_->loadViewIfNeeded();
    // Has to come after the view is loaded, as the web view belongs to it, and before the page is
    // in, as the browser then asks the page for its theme.
    answerScripts(*browser_->webView(), answers_);
    window_->layoutIfNeeded();
    if (!online) return;
    // Waits for the last part of the address only: for "/tag/flowers" that is "/flowers". The half
    // second after it lets the scripts that follow a load run and be answered.
    waitForPage(*browser_->webView(), browser_->startPage().substr(browser_->startPage().rfind('/')));
    im_run_loop_run_for(0.5);
  }
  std::vector<std::string> leftItems() {
    std::vector<std::string> names;
    for (auto& item : browser_->navigationItem().leftBarButtonItems()) {
      // Items are told apart by identity. In a tab closeItem() is null, so no item can match it;
      // whatever is neither close nor back is taken as forward.
      names.push_back(item == browser_->closeItem() ? "close" : item == browser_->backItem() ? "back" : "forward");
    }
    return names;
  }
  std::vector<std::string> shortcutNames() const {
    std::vector<std::string> names;
    for (auto& [name, button] : browser_->shortcuts()) names.push_back(name);
    return names;
  }
  std::vector<std::string> scriptsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& s : browser_->webView()->evaluatedScripts()) {
      // rfind from position 0 can only match at the start, which makes this a prefix test. The
      // scripts stay in the order they ran, so back() is the latest one.
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    }
    return out;
  }

  std::map<std::string, NSAny> answers_;
  std::shared_ptr<IMWebViewController> browser_;
  std::shared_ptr<UINavigationController> nav_;
  std::shared_ptr<UITabBarController> tabs_;
  int closed_ = 0;
};

TEST_F(Browser, StartPagesByNamePathOrAddress) {
  const std::string base = fake_.baseAddress();
  const struct {
    const char* page;
    std::string address;
  } cases[] = {
      {"help", "https://www.inkmoor.app/help"},
      {"/sketch/12", base + "/sketch/12"},
      {"https://x.example/a?b=1", "https://x.example/a?b=1"},
      {"activity", base + "/activity"},
      {"forum", base + "/forum"},
      {"home", base + "/"},
      {"", base + "/"},
  };
  auto browser = IMWebViewController::make();
  for (const auto& c : cases) {
    // This browser's view is never loaded, so only the translation into an address is tested:
    // known names and paths go to the service, "help" to the public site, a full address stays as
    // it is, and an empty page means home.
    browser->setStartPage(c.page);
    EXPECT_EQ(browser->startPage(), c.address) << c.page;
  }
  // Once the view exists a new start page is loaded at once.
  openModal();
  browser_->setStartPage("/sketch/12");
  ASSERT_TRUE(waitForPage(*browser_->webView(), "/sketch/12"));
  // The browser counts as open while it lives.
  EXPECT_TRUE(IMWebViewController::isOpen());
  // Compared with the count before, because the modal browser is alive as well. The drop by
  // exactly one also shows that nothing else still holds the released browser.
  const int before = IMWebViewController::instanceCount();
  browser.reset();
  EXPECT_EQ(IMWebViewController::instanceCount(), before - 1);
}

TEST_F(Browser, BarButtonsDependOnHowTheBrowserIsShown) {
  openInTabs();
  EXPECT_FALSE(browser_->isModal());
  // A tab has nothing to close, so the item is not even made; back is there but disabled, as the
  // start page has no history.
  EXPECT_FALSE(browser_->closeItem());
  EXPECT_EQ(leftItems(), (std::vector<std::string>{"back", "forward"}));
  EXPECT_FALSE(browser_->backItem()->isEnabled());

  openModal();
  EXPECT_TRUE(browser_->isModal());
  EXPECT_EQ(leftItems(), (std::vector<std::string>{"close", "back", "forward"}));

  // Back and forward follow the page's history.
  browser_->runCommand("/second");
  ASSERT_TRUE(waitForPage(*browser_->webView(), "/second"));
  EXPECT_TRUE(browser_->backItem()->isEnabled());
  browser_->backTapped();
  ASSERT_TRUE(waitForPage(*browser_->webView(), "/start"));
  EXPECT_TRUE(browser_->forwardItem()->isEnabled());

  // The window's root, without a close block: not modal; mini mode: no buttons.
  auto rootBrowser = IMWebViewController::make();
  auto rootNav = UINavigationController::make(rootBrowser);
  window_->setRootViewController(rootNav);
  rootBrowser->loadViewIfNeeded();
  // Being the root of the window's navigation controller is not being presented, so there is
  // nothing to dismiss.
  EXPECT_FALSE(rootBrowser->isModal());
  auto mini = IMWebViewController::make();
  // Chosen before the view loads, so that the bar is set up for mini mode from the start.
  mini->setMiniMode(true);
  rootNav->pushViewController(mini, false);
  mini->loadViewIfNeeded();
  EXPECT_TRUE(mini->navigationItem().leftBarButtonItems().empty());
  EXPECT_TRUE(mini->shortcuts().empty());
}

TEST_F(Browser, ShortcutRowFollowsTheDeviceAndTheSheetsWidth) {
  openModal();
  EXPECT_EQ(shortcutNames(), (std::vector<std::string>{"icons_menu_home", "icons_menu_pics", "icons_menu_profile",
                                                       "icons_menu_notifications", "icons_menu_search",
                                                       "icons_menu_help"}));
  EXPECT_EQ(browser_->navigationItem().titleView()->frame().size.width, 264);

  ImDeviceProfile phone = im_device_profile();
  phone.idiom = ImDeviceIdiom::Phone;
  im_device_set_profile(phone);
  browser_->view()->setFrame(CGRectMake(0, 0, 320, 480));
  // The test changes profile and frame itself and then asks for the row to be rebuilt. At 320
  // points profile, notifications and help drop out.
  browser_->updateToolbar();
  EXPECT_EQ(shortcutNames(), (std::vector<std::string>{"icons_menu_home", "icons_menu_pics", "icons_menu_search"}));
  EXPECT_EQ(browser_->navigationItem().titleView()->frame().size.width, 176);

  // Each button opens its page.
  browser_->view()->setFrame(CGRectMake(0, 0, 400, 480));
  browser_->updateToolbar();
  const struct {
    const char* button;
    const char* path;
  } cases[] = {{"icons_menu_notifications", "/activity"}, {"icons_menu_search", "/search"}, {"icons_menu_home", "/"}};
  for (const auto& c : cases) {
    // A name that is not in the row presses nothing; the wait below then fails and prints that
    // name.
    for (auto& [name, button] : browser_->shortcuts()) {
      if (name == c.button) button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    }
    // Each page differs from the one before it, so the old page cannot satisfy the wait. The
    // address is compared as a whole, since "/" is part of all of them.
    ASSERT_TRUE(waitUntil([&] {
      return !browser_->webView()->isLoading() && browser_->currentUrl() == fake_.url(c.path);
    })) << c.button;
  }
}

TEST_F(Browser, BurgerMenuOpensPathsPostsCommandsAndSelectsTheTheme) {
  // The page answers without a "#"; the browser adds it, as the menu's scope shows further down.
  answers_["window.im_theme_get()"] = NSAny::string("1e1e1e");
  openModal();
  std::vector<std::string> commands;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppRunCommandNotification, NSAny(), [&](const NSNotification& n) { commands.push_back(n.object().string()); });

  browser_->burgerTapped();
  ASSERT_TRUE(browser_->burgerPage());
  auto scope = browser_->burgerPage()->deck()->scope();
  // The menu's layout reads these values: the page answered the theme call, so it can theme, and
  // the sheet makes it modal.
  EXPECT_TRUE(scope["canTheme"].boolValue());
  EXPECT_TRUE(scope["modal"].boolValue());
  EXPECT_FALSE(scope["showReturn"].boolValue());
  EXPECT_EQ(scope["theme"].string(), "#1e1e1e");
  // The page's own layout: its cards are built.
  ASSERT_TRUE(browser_->burgerPage()->deck()->rootView());
  EXPECT_GE(browser_->burgerPage()->deck()->bindings().size(), 3u);
  // An action beginning with a slash is a page for this browser. "new" below is not, and goes out
  // as a notification for the application to carry out.
  browser_->burgerPage()->deck()->runAction("/forum");
  ASSERT_TRUE(waitForPage(*browser_->webView(), "/forum"));

  browser_->burgerTapped();
  browser_->burgerPage()->deck()->runAction("new");
  im_run_loop_run_for(1);
  EXPECT_EQ(commands, (std::vector<std::string>{"new"}));

  browser_->burgerTapped();
  // Stands for choosing a theme in the menu. The value holds both kinds of quotes to test how it
  // is put into the script: within the double-quoted literal the single quote stays and the double
  // quote gets a backslash, so the value cannot end the string early.
  browser_->burgerPage()->deck()->update("{{theme}}", NSAny::string("#ff'00\"aa"));
  im_run_loop_run_for(1);
  EXPECT_EQ(browser_->theme(), "#ff'00\"aa");
  EXPECT_EQ(scriptsStartingWith("window.im_theme_select").back(), R"(window.im_theme_select("#ff'00\"aa"))");

  browser_->burgerTapped();
  browser_->burgerPage()->deck()->runAction("close");
  im_run_loop_run_for(1);
  EXPECT_EQ(closed_, 1);
  // The observer writes to a local vector by reference, so it has to go before the test returns.
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(Browser, EveryLoadTellsThePageTheColoursAndReadsItsTheme) {
  answers_["window.im_theme_get()"] = NSAny::string("1e1e1e");
  openModal();
  EXPECT_EQ(browser_->theme(), "#1e1e1e");
  EXPECT_TRUE(browser_->canTheme());
  EXPECT_EQ(scriptsStartingWith("window.im_theme_set_defaults").back(),
            R"(window.im_theme_set_defaults("1E1E1E", "C30C2B");)");

  // A page without the theme call: an exception, so it cannot theme.
  browser_->webView()->setScriptResponder([](const std::string& script) -> std::optional<WKScriptAnswer> {
    if (script == "window.im_theme_get()") return WKScriptAnswer{NSAny(), "im_theme_get is not a function"};
    return WKScriptAnswer{};
  });
  browser_->runCommand("/plain");
  ASSERT_TRUE(waitForPage(*browser_->webView(), "/plain"));
  im_run_loop_run_for(0.5);
  // It was true for the page before, so the answer has to be renewed with each load rather than
  // kept.
  EXPECT_FALSE(browser_->canTheme());
}

TEST_F(Browser, OfflineShowsTheOfflinePage) {
  // Set before opening, since openModal() reads it to decide whether to wait for a page.
  NetworkReachability::setForcedReachable(false);
  openModal();
  EXPECT_TRUE(browser_->showsOffline());
  // The browser does not even try: the offline page is shown without a request, not after a failed
  // one.
  EXPECT_TRUE(fake_.requestsTo("/start").empty());
}

TEST_F(Browser, ActivityClearsTheBadgeAndDiagnosticsStayOnTheAppHost) {
  UIApplication::sharedApplication()->setApplicationIconBadgeNumber(5);
  openModal();
  // Opening the browser leaves the badge alone; it takes an activity page to clear it, and a page
  // below "/activity" will do.
  EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 5);
  browser_->runCommand("/activity/1");
  ASSERT_TRUE(waitForPage(*browser_->webView(), "/activity/1"));
  im_run_loop_run_for(0.5);
  EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 0);

  auto diagnostics = [&] {
    size_t n = 0;
    // Adds 1 for each script that mentions the name, so it counts over the web view's whole life.
    for (auto& s : browser_->webView()->evaluatedScripts()) n += s.find("IMNetwork") != std::string::npos;
    return n;
  };
  browser_->runCommand("http://localhost:" + std::to_string(fake_.server().port()) + "/httpHeaders");
  ASSERT_TRUE(waitForPage(*browser_->webView(), "localhost"));
  im_run_loop_run_for(0.5);
  EXPECT_EQ(diagnostics(), 0u);
  browser_->runCommand("/httpHeaders");
  ASSERT_TRUE(waitForPage(*browser_->webView(), "127.0.0.1"));
  im_run_loop_run_for(0.5);
  // An ASSERT, because back() below must not be called on an empty list.
  ASSERT_EQ(diagnostics(), 1u);
  // Added as text from a string literal, never as markup.
  const std::string script = scriptsStartingWith("(function(t)").back();
  EXPECT_NE(script.find("textContent"), std::string::npos);
  EXPECT_EQ(script.find("innerHTML"), std::string::npos);
}

TEST_F(Browser, ClosingCountsTipsAndRunsTheBlockOrDismisses) {
  openModal();
  browser_->closeTapped();
  im_run_loop_run_for(0.5);
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("tip-close"), 1);
  // With a block set, taking the sheet away is the block's business, and this one only counts. The
  // test therefore dismisses the sheet itself before it presents the next.
  EXPECT_TRUE(root_->presentedViewController());
  root_->dismissViewControllerAnimated(false);
  im_run_loop_run_for(1);

  openModal("/start", false);
  EXPECT_TRUE(browser_->isModal());
  browser_->closeTapped();
  im_run_loop_run_for(1);
  EXPECT_FALSE(root_->presentedViewController());
  // The counter lives in the user defaults and goes up whichever way the browser closes.
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("tip-close"), 2);
}

TEST_F(Browser, ThePagesDialogsBecomeTheApplications) {
  openModal();
  int alerted = 0;
  // The page's script stands still until its handler is called, so each dialog must answer it, and
  // just once.
  browser_->webView()->pageRunsAlert("Saved", [&] { ++alerted; });
  ASSERT_TRUE(waitForAlert());
  EXPECT_EQ(topAlert(), "Saved: ");
  tapAlertButton("OK");
  EXPECT_EQ(alerted, 1);

  // Empty means not answered yet, which a plain bool could not tell from a refusal.
  std::optional<bool> confirmed;
  browser_->webView()->pageRunsConfirm("Delete?", [&](bool yes) { confirmed = yes; });
  ASSERT_TRUE(waitForAlert());
  tapAlertButton("Cancel");
  EXPECT_EQ(confirmed, false);

  // The outer optional says whether the prompt was answered at all, the inner one whether it was
  // answered with a text.
  std::optional<std::optional<std::string>> typed;
  browser_->webView()->pageRunsPrompt("Name?", "Ann", [&](std::optional<std::string> text) { typed = text; });
  ASSERT_TRUE(waitForAlert());
  tapAlertButton("OK");
  ASSERT_TRUE(typed.has_value());
  // Nothing was typed, so OK returns the default the page proposed.
  EXPECT_EQ(*typed, std::optional<std::string>("Ann"));
}

TEST_F(Browser, PageEventsAndApplicationNotifications) {
  openInTabs();
  // The progress bar fades out once the page has loaded.
  im_run_loop_run_for(1);
  EXPECT_EQ(browser_->progressView()->alpha(), 0);
  // Set back to zero while invisible, so the next load does not start with a full bar.
  EXPECT_EQ(browser_->progressView()->progress(), 0);

  // Home shows the hidden tab bar again.
  tabs_->setTabBarHidden(true);
  browser_->homeTapped();
  ASSERT_TRUE(waitUntil([&] { return !browser_->webView()->isLoading() && browser_->currentUrl() == fake_.url("/"); }));
  im_run_loop_run_for(1);
  EXPECT_FALSE(tabs_->isTabBarHidden());

  // Memory warnings and a lost page process reach the page.
  const size_t loads = fake_.requestsTo("/").size();
  browser_->didReceiveMemoryWarning();
  // Checked before the page process is ended, because the reload runs scripts of its own and this
  // one would no longer be the last.
  EXPECT_EQ(browser_->webView()->evaluatedScripts().back(), "window.im_mem_warning()");
  browser_->webView()->pageProcessTerminates();
  // Home has been requested before, so only a count above the earlier one proves that the page was
  // loaded again.
  ASSERT_TRUE(waitUntil([&] { return fake_.requestsTo("/").size() > loads && !browser_->webView()->isLoading(); }));

  // A desktop message shows over the browser; a theme change rebuilds the row.
  NSNotificationCenter::defaultCenter()->postNotificationName(
      IMAppDesktopNotification, NSAny::dictionary({{"message", NSAny::string("Saved")}, {"duration", 2}}));
  EXPECT_FALSE(UIToastCenter::toastsOnView(browser_->view()).empty());
  // Holding the old button keeps its memory in use, so a new button cannot get the same address
  // and the comparison below is reliable.
  auto firstHome = browser_->shortcuts().front().second;
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppThemeChangedNotification);
  EXPECT_NE(browser_->shortcuts().front().second, firstHome);

  // The burger's TV command hands the current address to the shell.
  std::vector<std::string> tv;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppIMTVNotification, NSAny(), [&](const NSNotification& n) { tv.push_back(n.object().string()); });
  browser_->burgerTapped();
  browser_->burgerPage()->deck()->runAction("go-imtv");
  im_run_loop_run_for(1);
  // The whole list is compared, so the command must be posted exactly once, with the page's
  // address as its object.
  EXPECT_EQ(tv, (std::vector<std::string>{browser_->currentUrl()}));
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(Browser, SketchPagesFromTheTVArePushedInMiniMode) {
  openModal();
  NSNotificationCenter::defaultCenter()->postNotificationName(IMTVViewSketchPageNotification,
                                                              NSAny::string(fake_.url("/sketch/7")));
  im_run_loop_run_for(1);
  // The page goes onto the browser's own navigation controller, inside the sheet, so going back
  // returns to the browser.
  ASSERT_EQ(nav_->viewControllers().size(), 2u);
  auto page = std::dynamic_pointer_cast<IMWebViewController>(nav_->topViewController());
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->miniMode());
  EXPECT_EQ(page->startPage(), fake_.url("/sketch/7"));
}

TEST_F(Browser, TheTVButtonOpensTheTVOnTheAddressedOrSavedFeed) {
  struct Case {
    bool pad, landscape;
    const char* page;  // the browser's current page
    NSAny saved;       // "imtv:feed"
    bool viewer;
    int64_t feed;
    const char* key;  // nullptr: none
  } cases[] = {
      {true, true, "/tag/flowers", NSAny(), true, 13, "flowers"},
      {true, false, "/recentGallery", NSAny(20), false, 1, nullptr},
      {false, true, "/start", NSAny(20), false, 2, "k"},
      {true, true, "/start", NSAny(-3), true, 0, "k"},
      {false, false, "/start", NSAny(), false, 0, nullptr},
  };
  // The page's address wins over the saved feed: "/recentGallery" opens feed 1 without a key
  // although 20 and "k" are saved. Otherwise the saved feed counts, where 20 opens as 2 and -3 as
  // 0, each with its key; with nothing saved it is feed 0. Only a pad in landscape gets the
  // viewer, the other combinations get the grid.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page + std::string(c.pad ? " pad" : " phone") + (c.landscape ? " landscape" : ""));
    im_device_set_profile(c.pad ? im_device_pad_pro() : im_device_phone());
    UIApplication::sharedApplication()->setStatusBarOrientation(c.landscape ? UIInterfaceOrientationLandscapeLeft
                                                                            : UIInterfaceOrientationPortrait);
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Both values are written on every turn, as the defaults would otherwise keep those of the
    // case before.
    defaults->setObject(c.saved, "imtv:feed");  // nil removes it
    defaults->setObject(c.saved.isNil() ? NSAny() : NSAny("k"), "imtv:feedKey");
    openModal(c.page);
    browser_->tvTapped();
    ASSERT_EQ(nav_->viewControllers().size(), 2u);
    auto top = nav_->topViewController();
    EXPECT_TRUE(top->hidesBottomBarWhenPushed());
    std::shared_ptr<IMTVDataSource> source;
    // One of the two casts fits, depending on the device; if neither did, the source would stay
    // null and the ASSERT below would stop the test.
    if (auto viewer = std::dynamic_pointer_cast<InkmoorTV>(top)) source = viewer->dataSource();
    if (auto grid = std::dynamic_pointer_cast<IMTVThumbsViewController>(top)) source = grid->imDataSource();
    EXPECT_EQ(static_cast<bool>(std::dynamic_pointer_cast<InkmoorTV>(top)), c.viewer);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->feed(), c.feed);
    EXPECT_EQ(source->feedKey().isNil(), c.key == nullptr);
    // A null key cannot be compared as a string; the line above has already checked that the feed
    // has none.
    if (c.key) {
      EXPECT_EQ(source->feedKey().stringValue(), c.key);
    }
    // The next case presents a sheet from the same root, so this one has to be gone first.
    root_->dismissViewControllerAnimated(false);
    im_run_loop_run_for(0.5);
  }
}

}  // namespace
}  // namespace inkmoor_test
