// The browser's link policy, driven by links the page follows: addresses
// that leave for the system, the store sheet, the picture viewer, sign-out
// and device authentication against the fake service.
#include <gtest/gtest.h>

#include "tests/community/web/web_fixture.h"
#include "community/OnlinePhotoViewController.h"
#include "platform/photobrowser/PhotoZoomView.h"

namespace inkmoor_test {
namespace {

// Tests open the browser on the fake's start page, have the page navigate to an address and check
// where it ended up. openBrowser() has to come first, because it creates the browser_ that
// follow() and shownAddress() dereference. follow() also runs the loop for half a second, so the
// decision can take effect before the checks. The outcome shows in opened(), the addresses handed
// to the system, in the controllers presented or pushed, and in the requests the fake recorded.
class LinkPolicy : public WebScreenTest {
 protected:
  // A browser as the drawing screen shows it: a modal sheet with a close block.
  void openBrowser() {
    browser_ = IMWebViewController::make();
    browser_->setStartPage("/start");
    browser_->setCloseBlock([] {});
    nav_ = UINavigationController::make(browser_);
    root_->presentViewController(nav_, false);
    browser_->loadViewIfNeeded();
    answerScripts(*browser_->webView(), {});
    ASSERT_TRUE(waitForPage(*browser_->webView(), "/start"));
  }
  void follow(const std::string& address) {
    browser_->webView()->pageNavigates(NSURL::URLWithString(address));
    im_run_loop_run_for(0.5);
  }
  std::string shownAddress() const { return browser_->currentUrl(); }

  std::shared_ptr<IMWebViewController> browser_;
  std::shared_ptr<UINavigationController> nav_;
};

TEST_F(LinkPolicy, OutsideAddressesOpenInTheSystemAndNeverLoad) {
  openBrowser();
  // Taken once, before the links, so each case is compared with the start page and not with the
  // case before it.
  const std::string start = shownAddress();
  const struct {
    const char* link;
    const char* opened;
  } cases[] = {
      {"safaris://h.example/p", "https://h.example/p"},
      {"safari://h.example/p?q=1", "http://h.example/p?q=1"},
      {"mailto:someone@h.example", "mailto:someone@h.example"},
      {"itms-apps://apps.example/app/app", "itms-apps://apps.example/app/app"},
      {"https://apps.apple.com/us/app/inkmoor/app", "https://apps.apple.com/us/app/inkmoor/app"},
  };
  // The two custom schemes differ by one letter: safaris turns into https and safari into http,
  // while host, path and query stay as they are. The other links go out unchanged. The two store
  // links here have no "id" with digits, so they skip the product sheet.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    follow(c.link);
    // Guards the back() below, which must not be called on an empty list.
    ASSERT_FALSE(opened().empty());
    EXPECT_EQ(opened().back(), c.opened);
    EXPECT_EQ(shownAddress(), start);
  }
  // The total shows that no link was opened twice.
  EXPECT_EQ(opened().size(), std::size(cases));
}

TEST_F(LinkPolicy, StoreLinksWithAnIdLoadTheProductSheet) {
  std::vector<NSAny> asked;
  // The loader captures this by reference, so changing it later alters the answer without
  // installing another loader.
  bool storeUp = true;
  SKStoreProductViewController::productLoader() = [&](const NSAny& params) -> NSErrorPtr {
    asked.push_back(params);
    return storeUp ? nullptr : NSError::errorWithDomain("SKErrorDomain", 1, "offline");
  };
  openBrowser();
  follow("itms-apps://apps.example/app/id123");
  ASSERT_EQ(asked.size(), 1u);
  // Only the digits are passed on: "id123" in the path gives "123". The "at" value is not in the
  // link, so the client adds it.
  EXPECT_EQ(asked[0]["id"].string(), "123");
  EXPECT_EQ(asked[0]["at"].string(), "Wq7Rtz");
  auto sheet = std::dynamic_pointer_cast<SKStoreProductViewController>(browser_->presentedViewController());
  ASSERT_TRUE(sheet);
  // Closes the sheet, so that the second half starts with nothing presented over the browser.
  sheet->finish();
  im_run_loop_run_for(1);
  EXPECT_FALSE(browser_->presentedViewController());

  // A store that cannot show the product: the address goes to the system.
  storeUp = false;
  follow("https://apps.apple.com/us/app/inkmoor/id456");
  // The store was asked for this product too, before its error sent the address to the system. One
  // opened address in all also proves that the first link never went there.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1]["id"].string(), "456");
  EXPECT_FALSE(browser_->presentedViewController());
  ASSERT_EQ(opened().size(), 1u);
  EXPECT_EQ(opened()[0], "https://apps.apple.com/us/app/inkmoor/id456");
}

TEST_F(LinkPolicy, PictureAddressesOpenTheViewer) {
  openBrowser();
  const std::string pageTitle = browser_->webView()->title();
  follow("https://img.inkmoor.app/abc=s200");
  // The browser plus the viewer pushed on top of it.
  ASSERT_EQ(nav_->viewControllers().size(), 2u);
  auto viewer = std::dynamic_pointer_cast<OnlinePhotoViewController>(nav_->topViewController());
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(viewer->url());
  EXPECT_EQ(viewer->url()->absoluteString(), "https://img.inkmoor.app/abc=s200");
  EXPECT_EQ(viewer->title(), pageTitle);
  EXPECT_TRUE(viewer->hidesBottomBarWhenPushed());
  viewer->loadViewIfNeeded();
  EXPECT_EQ(viewer->photoView()->imageURL(), "https://img.inkmoor.app/abc=s200");
  EXPECT_NE(shownAddress().find("/start"), std::string::npos);

  // Without a navigation controller the viewer comes in one of its own, with Done.
  auto bare = IMWebViewController::make();
  bare->setStartPage("/start");
  // Presented directly, so this browser has no navigation controller to push the viewer onto.
  nav_->presentViewController(bare, false);
  bare->loadViewIfNeeded();
  answerScripts(*bare->webView(), {});
  ASSERT_TRUE(waitForPage(*bare->webView(), "/start"));
  // Navigates by hand because follow() acts on browser_. This address differs from the first in
  // scheme and host, yet is treated as a picture as well.
  bare->webView()->pageNavigates(NSURL::URLWithString("http://images.inkmoor-cdn.net/x"));
  im_run_loop_run_for(1);
  auto sheet = std::dynamic_pointer_cast<UINavigationController>(bare->presentedViewController());
  ASSERT_TRUE(sheet);
  auto done = sheet->topViewController()->navigationItem().rightBarButtonItem();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->systemItem(), UIBarButtonSystemItemDone);
  done->performAction();
  im_run_loop_run_for(1);
  EXPECT_FALSE(bare->presentedViewController());
}

TEST_F(LinkPolicy, SignOutLoadsThePageAndPostsTheClientsSignOut) {
  openBrowser();
  follow(url("/logout"));
  // Two requests are expected: the page's own GET and the client's POST.
  ASSERT_TRUE(fake_.waitForRequests("/logout", 2));
  ASSERT_TRUE(waitForPage(*browser_->webView(), "/logout"));
  std::vector<std::string> seen;
  for (const auto& r : fake_.requestsTo("/logout")) seen.push_back(r.method + " " + r.query);
  // The two requests may arrive in either order, so they are sorted before comparing. "GET " ends
  // in a space because its query is empty.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"GET ", "POST format=json"}));
}

TEST_F(LinkPolicy, DeviceAuthenticationIsAnsweredAndItsContinuationLoads) {
  // The redirect in this answer differs from the one in the link on purpose, so the checks can
  // tell which of them the browser follows.
  fake_.reply("/api/v2/auth", 200, R"({"user": "1", "code": "c1", "redirect": "/me?from=auth"})");
  openBrowser();
  follow(url("/deviceAuth?challenge=abc&redirect=/elsewhere"));
  ASSERT_TRUE(waitForPage(*browser_->webView(), "/me?from=auth"));
  EXPECT_EQ(fake_.requestsTo("/api/v2/auth").size(), 1u);
  // The challenge address is taken over by the client and never requested, and the link's own
  // redirect is not used.
  EXPECT_TRUE(fake_.requestsTo("/deviceAuth").empty());
  EXPECT_TRUE(fake_.requestsTo("/elsewhere").empty());

  // No answer from the service: an alert, and the page stays.
  fake_.failWith("/api/v2/auth", 500);
  // By now this is the continuation page from the first half, not the start page.
  const std::string before = shownAddress();
  follow(url("/deviceAuth?challenge=abc&redirect=/elsewhere"));
  ASSERT_TRUE(waitForAlert());
  EXPECT_EQ(topAlert(), "Error: There was an error connecting to the Inkmoor servers, please try again in a bit.");
  EXPECT_EQ(shownAddress(), before);
}

}  // namespace
}  // namespace inkmoor_test
