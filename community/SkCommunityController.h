#pragma once
// A compact browser for the community web app: a full-screen web view on
// the app host's start page, back and forward buttons that follow the web
// view's history, a row of page buttons in the title view, and a tab bar
// that flicks away and back with the page. It intercepts no links. The
// bar is rebuilt on every appearance, so back and forward start disabled
// each time until the history next changes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIViewController.h"

class WKWebView;
class UIButton;

class SkCommunityController : public UIViewController, public UIScrollViewDelegate {
 public:
  static std::shared_ptr<SkCommunityController> make() { return std::make_shared<SkCommunityController>(); }
  ~SkCommunityController() override;
  std::string className() const override { return "SkCommunityController"; }

  const std::shared_ptr<WKWebView>& webView() const { return webView_; }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // --- Button actions ---
  void handleBack();
  void handleForward();
  void handleHome();
  void handleTV() {}
  void handleProfile();
  void handleFeed() {}
  void handleSearch();
  void handleHelp();
  void handleMenuTapped() {}

  // Shows the sign-in screen from this one (pushed when there is a
  // navigation stack, else presented).
  void showSignIn();

  void scrollViewWillBeginDragging(UIScrollView&) override {}
  void scrollViewWillEndDragging(UIScrollView& scrollView, CGPoint velocity, CGPoint* target) override;

  // The page addresses: the start page is the app host's root written
  // without "/"; help is on the www host.
  static std::string startPageAddress();
  static std::string homeAddress();
  static std::string profileAddress();
  static std::string searchAddress();
  static std::string helpAddress();

 private:
  std::shared_ptr<SkCommunityController> self();
  void buildBar();
  void addIconButton(UIView& titleView, const char* image, void (SkCommunityController::*action)());
  void load(const std::string& address);
  void startObserving();
  void stopObserving();
  // Hides (or shows) the enclosing tab bar by sliding it out of (or into) view.
  void slideTabBar(bool hide);

  std::shared_ptr<WKWebView> webView_;
  std::vector<uint64_t> observers_;
};
