#pragma once
// The community browser: one web view under a bar of back, forward, close
// and burger buttons and a row of shortcuts to the site's main pages. It is
// the Community tab, a full-screen sheet over the drawing screen (with a
// close button) and a small pushed page for one sketch ("mini mode").
// Every navigation is first put to the link policy
// (IMWebViewLinkPolicy.cpp): pages act on the application through links,
// and only the community's own hosts may make it import or show secrets.
//
// While any instance exists the browser counts as open (the drawing screen
// and the shell ask). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_url.h"
#include "platform/net/NSURLRequest.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIViewController.h"
#include "platform/web/WKNavigationDelegate.h"
#include "platform/web/WKUIDelegate.h"

class IMDeckController;
class UIBarButtonItem;
class UIButton;
class UIProgressView;
class UIView;
class WKWebView;

// Posted by the browser for the shell: open the community TV (object: the
// current address).
inline constexpr const char* IMAppIMTVNotification = "IMAppIMTVNotification";

class IMWebViewController : public UIViewController, public WKNavigationDelegate, public WKUIDelegate {
 public:
  IMWebViewController();
  ~IMWebViewController() override;
  IMWebViewController(const IMWebViewController&) = delete;
  IMWebViewController& operator=(const IMWebViewController&) = delete;
  static std::shared_ptr<IMWebViewController> make();
  std::string className() const override { return "IMWebViewController"; }

  // True while any instance exists.
  static bool isOpen();
  // The number of live instances.
  static int instanceCount();

  // Empty until set: then the address the browser opens first.
  const std::string& startPage() const { return startPage_; }
  // "activity", "forum", "home" (or ""), "help" name pages; text holding
  // "://" is an address; any other text a path of the app host. Navigates at once
  // when the web view exists.
  void setStartPage(std::string page);
  // Runs when the user closes the browser (else it dismisses itself).
  void setCloseBlock(std::function<void()> block) { closeBlock_ = std::move(block); }
  const std::function<void()>& closeBlock() const { return closeBlock_; }
  bool miniMode() const { return miniMode_; }
  void setMiniMode(bool mini) { miniMode_ = mini; }
  bool canTheme() const { return canTheme_; }
  bool isModal() const { return isModal_; }
  // "#" and hex digits, from the page or the burger menu; "" when unknown.
  const std::string& theme() const { return theme_; }

  // Loads the address (before the view loads: makes it the start page).
  void navigateToUrl(const std::shared_ptr<NSURL>& url);
  std::string currentUrl() const;
  // "http…" opens an address, "/…" a path of the app host; any other text
  // is posted as a command for the shell.
  void runCommand(const std::string& command);

  // --- The link policy (IMWebViewLinkPolicy.cpp) ---
  // The browser's policy: true lets the web view load the request.
  bool shouldLoadURL(const NSURLRequest& request);
  // The part every web view of the application shares; `view`'s window
  // hosts a download's progress.
  static bool shouldLoadURL(const NSURLRequest& request, const std::shared_ptr<UIView>& view);
  // After every finished page load: tells the page the application's
  // colours; an activity page clears the badge.
  static void finishNavigationHandler(WKWebView& webView);
  // Imports a downloaded document into a new slot and reports it.
  static void importSketch(const std::string& path);
  static void importBrush(const std::string& path);
  static void importPreset(const std::string& path);

  // --- Parts a test or the screens reach ---
  const std::shared_ptr<WKWebView>& webView() const { return webView_; }
  const std::shared_ptr<UIProgressView>& progressView() const { return progress_; }
  const std::shared_ptr<UIBarButtonItem>& closeItem() const { return closeItem_; }
  const std::shared_ptr<UIBarButtonItem>& backItem() const { return backItem_; }
  const std::shared_ptr<UIBarButtonItem>& forwardItem() const { return forwardItem_; }
  const std::shared_ptr<UIBarButtonItem>& burgerItem() const { return burgerItem_; }
  // The shortcut row's buttons, left to right, by image name.
  const std::vector<std::pair<std::string, std::shared_ptr<UIButton>>>& shortcuts() const { return shortcuts_; }
  // The burger card page while it is shown.
  std::shared_ptr<IMDeckController> burgerPage() const { return burger_.lock(); }
  bool showsOffline() const { return offline_; }

  // --- Actions ---
  void closeTapped();
  void backTapped();
  void forwardTapped();
  void burgerTapped();
  void homeTapped();
  // Pushes the community TV on the feed the current address names, else
  // the saved one: the viewer on a tablet held in landscape, else the grid.
  void tvTapped();
  void profileTapped();
  void notificationsTapped();
  void searchTapped();
  void helpTapped();
  void showOffline();
  void updateToolbar();
  // Shows or hides the tab bar of the tab controller around the browser.
  void showTabBar(bool show, bool animated);

  // --- View lifecycle ---
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void didReceiveMemoryWarning() override;
  bool prefersStatusBarHidden() const override { return false; }

  // --- Web view delegates ---
  void decidePolicyForNavigationAction(WKWebView&, const WKNavigationAction& action,
                                       std::function<void(WKNavigationActionPolicy)> decisionHandler) override;
  void didFinishNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&) override;
  void webViewWebContentProcessDidTerminate(WKWebView&) override;
  void runJavaScriptAlertPanelWithMessage(WKWebView&, const std::string& message, const WKFrameInfo&,
                                          std::function<void()> completionHandler) override;
  void runJavaScriptConfirmPanelWithMessage(WKWebView&, const std::string& message, const WKFrameInfo&,
                                            std::function<void(bool)> completionHandler) override;
  void runJavaScriptTextInputPanelWithPrompt(WKWebView&, const std::string& prompt, const std::string& defaultText,
                                             const WKFrameInfo&,
                                             std::function<void(std::optional<std::string>)> completionHandler) override;

  // --- Notifications ---
  void onDesktopNotif(const NSNotification& note);
  void onThemeChanged(const NSNotification& note);
  void onViewSketchPage(const NSNotification& note);

 private:
  std::shared_ptr<IMWebViewController> self();
  void decideModal();
  void buildWebView();
  void buildBarButtons();
  void addEdgeGestures();
  void showCloseTip();
  void loadStart();
  void load(const std::string& address);
  void observeWebView();
  void stopObservingWebView();
  void progressChanged();
  void historyChanged(bool afterLoad);
  void readTheme();
  void appendDebugInfo();
  void burgerScopeChanged(const std::string& key);
  void burgerAction(const std::string& action);
  std::shared_ptr<UIButton> shortcutButton(const std::string& image, void (IMWebViewController::*action)());
  // The link policy's browser-only rules (IMWebViewLinkPolicy.cpp).
  void answerAuthentication(const std::shared_ptr<NSURL>& url);
  void showImage(const std::string& address);
  void openStoreLink(const std::shared_ptr<NSURL>& url);

  std::string startPage_;
  std::function<void()> closeBlock_;
  bool miniMode_ = false;
  bool canTheme_ = false;
  bool isModal_ = false;
  bool offline_ = false;
  bool toolbarWide_ = false;  // the view was wider than 320 points when the row was built
  std::string theme_;

  std::shared_ptr<WKWebView> webView_;
  std::shared_ptr<UIProgressView> progress_;
  std::shared_ptr<UIBarButtonItem> closeItem_, backItem_, forwardItem_, burgerItem_;
  std::vector<std::pair<std::string, std::shared_ptr<UIButton>>> shortcuts_;
  std::weak_ptr<IMDeckController> burger_;  // held by its presentation
  std::vector<uint64_t> webObservers_;
  std::vector<NSNotificationObserverToken> notificationTokens_;
  uint64_t progressGeneration_ = 0;
};
