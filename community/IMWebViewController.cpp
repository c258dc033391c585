// The community browser's life: the instance count, the start page, the
// view and its web view, closing, the page's dialogs and the notifications
// it follows. The bar, shortcut row, burger menu and theme exchange are in
// IMWebViewControllerBar.cpp; the link policy in IMWebViewLinkPolicy.cpp.
#include "community/IMWebViewController.h"

#include "canvas/SketchView.h"
#include "community/IMNetwork.h"
#include "community/IMTVNotifications.h"
#include "gallery/SkGalleryNotifications.h"
#include "panels/IMAlertController.h"
#include "panels/IMStyle.h"
#include "panels/IMToast.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UIWindow.h"
#include "platform/usernotifications/UNUserNotificationCenter.h"
#include "platform/web/WKWebView.h"
#include "util/UIColorAdditions.h"
#include "util/community_address.h"

namespace {

// Runs one browser screen from construction to closing. Until viewDidLoad builds the web view, an
// address is only remembered in startPage_; after that, navigation goes through navigateToUrl. The
// web view's observers come and go with the screen's appearance, while the notification tokens
// last as long as the object. The count is a local static that the constructor raises and the
// destructor lowers.
int& webInstances() {
  static int count = 0;
  return count;
}

// The help pages live on the www host of the web domain.
std::string helpPageAddress() { return "https://www." + community_hosts().webDomain + "/help"; }

// "#RRGGBB" of a theme colour (black when the theme lacks it).
std::string themeCss(const char* key) {
  auto color = IMStyle::color(key);
  return color ? cssStringFromColor(*color) : "#000000";
}

}  // namespace

// The handlers capture a bare this because make_shared has not yet handed out an owner from which
// a weak pointer could be taken. They stay valid only because the destructor removes their tokens.
IMWebViewController::IMWebViewController() {
  ++webInstances();
  auto center = NSNotificationCenter::defaultCenter();
  notificationTokens_.push_back(center->addObserverForName(
      IMAppDesktopNotification, NSAny(), [this](const NSNotification& note) { onDesktopNotif(note); }));
  notificationTokens_.push_back(center->addObserverForName(
      IMAppThemeChangedNotification, NSAny(), [this](const NSNotification& note) { onThemeChanged(note); }));
}

IMWebViewController::~IMWebViewController() {
  auto center = NSNotificationCenter::defaultCenter();
  for (auto& token : notificationTokens_) center->removeObserver(token);
  // The web view can outlive the browser through the pointer that webView() hands out, so its
  // observers and both delegates are detached here.
  stopObservingWebView();
  if (webView_) {
    webView_->setNavigationDelegate({});
    webView_->setUIDelegate({});
  }
  --webInstances();
}

std::shared_ptr<IMWebViewController> IMWebViewController::make() { return std::make_shared<IMWebViewController>(); }

std::shared_ptr<IMWebViewController> IMWebViewController::self() {
  return std::static_pointer_cast<IMWebViewController>(sharedController());
}

bool IMWebViewController::isOpen() { return webInstances() > 0; }
int IMWebViewController::instanceCount() { return webInstances(); }

// --- Start page and commands ---

void IMWebViewController::setStartPage(std::string page) {
  // The base is joined directly to "/activity" and the like, so a path passed in must bring its
  // own leading slash. Text with "://" is kept unchanged.
  const std::string base = IMNetwork::urlStringWithPath("");
  if (page == "activity") page = base + "/activity";
  else if (page == "forum") page = base + "/forum";
  else if (page == "help") page = helpPageAddress();
  else if (page == "home" || page.empty()) page = base + "/";
  else if (page.find("://") != std::string::npos) {
  } else page = base + page;
  // Text that does not parse as an address falls back to the home page, so startPage_ is never
  // left holding it.
  if (!NSURL::URLWithString(page)) page = base + "/";
  startPage_ = std::move(page);
  if (webView_) load(startPage_);
}

// A null address is ignored, which also makes load() do nothing for text that does not parse.
// Without a web view the address waits in startPage_ for viewDidLoad. With one, the request starts
// at once, the offline mark is cleared and startPage_ keeps its value.
void IMWebViewController::navigateToUrl(const std::shared_ptr<NSURL>& url) {
  if (!url) return;
  if (!webView_) {
    startPage_ = url->absoluteString();
    return;
  }
  offline_ = false;
  webView_->loadRequest(NSURLRequest(url));
}

void IMWebViewController::load(const std::string& address) { navigateToUrl(NSURL::URLWithString(address)); }

std::string IMWebViewController::currentUrl() const {
  return webView_ && webView_->URL() ? webView_->URL()->absoluteString() : "";
}

void IMWebViewController::runCommand(const std::string& command) {
  if (command.rfind("http", 0) == 0) return load(command);
  if (command.rfind("/", 0) == 0) return load(IMNetwork::urlStringWithPath(command));
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppRunCommandNotification, NSAny(command));
}

// --- The view ---

void IMWebViewController::loadView() {
  // The size is only a starting value; the flexible mask lets the view follow its container.
  auto view = UIView::make(CGRectMake(0, 0, 320, 480));
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setView(view);
}

// Inside a tab controller the browser is not modal. Elsewhere it is, except when its navigation
// controller is the key window's root: then it counts as modal only if a close block is set. The
// close block must therefore be set before the view loads.
void IMWebViewController::decideModal() {
  if (tabBarController()) {
    isModal_ = false;
    return;
  }
  auto window = UIApplication::sharedApplication()->keyWindow();
  auto root = window ? window->rootViewController() : nullptr;
  auto nav = navigationController();
  isModal_ = root && nav && root == nav ? static_cast<bool>(closeBlock_) : true;
}

void IMWebViewController::viewDidLoad() {
  // Comes first because buildBarButtons and updateToolbar read isModal_ to choose their buttons.
  decideModal();
  // A strong capture would keep the browser alive through its own observer, and the destructor
  // that removes the token would never run.
  std::weak_ptr<IMWebViewController> weak = self();
  notificationTokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
      IMTVViewSketchPageNotification, NSAny(), [weak](const NSNotification& note) {
        if (auto me = weak.lock()) me->onViewSketchPage(note);
      }));
  UNUserNotificationCenter::currentNotificationCenter()->requestAuthorizationWithOptions(
      UNAuthorizationOptionAlert | UNAuthorizationOptionBadge | UNAuthorizationOptionSound,
      [](bool, const NSErrorPtr&) {});
  UIApplication::sharedApplication()->registerForRemoteNotifications();
  // The web view is added before the progress bar, so the bar is drawn on top of it.
  buildWebView();
  addEdgeGestures();
  progress_ = std::make_shared<UIProgressView>(UIProgressViewStyleBar);
  progress_->setProgressTintColor(IMStyle::color(kIMStyleSelection));
  progress_->setFrame(CGRectMake(0, 0, view()->bounds().size.width, 2));
  // Invisible until progressChanged reports the first step of a load.
  progress_->setAlpha(0);
  view()->addSubview(progress_);
  navigationItem().setBackBarButtonItem(UIBarButtonItem::itemWithTitle("", UIBarButtonItemStylePlain, nullptr));
  // Mini mode gets neither buttons nor shortcut row, so setMiniMode has to be called before the
  // view loads.
  if (!miniMode_) {
    buildBarButtons();
    updateToolbar();
    showCloseTip();
  }
  if (startPage_.empty()) startPage_ = IMNetwork::urlStringWithPath("/");
  loadStart();
  IMNetwork::fetchUserInfo([](const NSAny&, bool) {});
}

void IMWebViewController::buildWebView() {
  WKWebViewConfiguration config;
  config.setMediaTypesRequiringUserActionForPlayback(WKAudiovisualMediaTypeNone);
  config.setApplicationNameForUserAgent(IMNetwork::getUserAgent());
  webView_ = WKWebView::make(view()->bounds(), config);
  webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  // With opacity off, the themed background shows until the page paints its own.
  webView_->setOpaque(false);
  webView_->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  webView_->setNavigationDelegate(std::static_pointer_cast<WKNavigationDelegate>(self()));
  webView_->setUIDelegate(std::static_pointer_cast<WKUIDelegate>(self()));
  setEdgesForExtendedLayout(UIRectEdgeNone);
  view()->addSubview(webView_);
}

void IMWebViewController::loadStart() {
  if (IMNetwork::networkAvailable()) {
    load(startPage_);
  } else {
    showOffline();
  }
}

void IMWebViewController::showOffline() {
  if (!webView_) return;
  // The mark stays set until navigateToUrl starts a real request.
  offline_ = true;
  const std::string html =
      "<html><head><meta name=\"viewport\" content=\"width=device-width, user-scalable=no\"></head>"
      "<body style=\"margin:0;background:" + themeCss(kIMStyleBodyBg) +
      ";font-family:Helvetica;font-size:16px\"><div style=\"display:flex;height:100vh;align-items:center;"
      "justify-content:center;text-align:center;padding:1em;color:" + themeCss(kIMStyleTextColor) +
      "\">" +
      NSLocalizedString("You appear to be offline. Connect to the internet to access the online community "
                        "features of Inkmoor.", "") +
      "</div></body></html>";
  webView_->loadHTMLString(html, nullptr);
}

// Observers are attached on each appearance because viewWillDisappear drops them. Without a
// network, the offline text replaces whatever page was showing.
void IMWebViewController::viewWillAppear(bool) {
  UIApplication::sharedApplication()->setStatusBarHidden(false);
  observeWebView();
  if (!IMNetwork::networkAvailable()) showOffline();
}

void IMWebViewController::viewWillDisappear(bool) { stopObservingWebView(); }

void IMWebViewController::didReceiveMemoryWarning() {
  if (webView_) webView_->evaluateJavaScript("window.im_mem_warning()");
}

// --- Closing ---

void IMWebViewController::closeTapped() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  // Counts closings for showCloseTip, which stops showing its tip once the count passes 1.
  defaults->setInteger(defaults->integerForKey("tip-close") + 1, "tip-close");
  if (closeBlock_) {
    // Queued instead of called directly, so this method has returned before the block can tear the
    // screen down.
    dispatch_async(dispatch_get_main_queue(), closeBlock_);
    return;
  }
  // Without a block the presenter dismisses the sheet; a browser that nobody presented stays where
  // it is.
  if (auto presenting = presentingViewController()) presenting->dismissViewControllerAnimated(true);
}

// --- The page's dialogs ---

void IMWebViewController::runJavaScriptAlertPanelWithMessage(WKWebView&, const std::string& message,
                                                             const WKFrameInfo&, std::function<void()> done) {
  // The page's script waits until done is called, so the completion is handed on to the alert.
  IMAlertController::alertWithTitle(message, "", std::move(done));
}

void IMWebViewController::runJavaScriptConfirmPanelWithMessage(WKWebView&, const std::string& message,
                                                               const WKFrameInfo&, std::function<void(bool)> done) {
  IMAlertController::confirmFrom(self(), message, std::move(done));
}

void IMWebViewController::runJavaScriptTextInputPanelWithPrompt(
    WKWebView&, const std::string& prompt, const std::string& defaultText, const WKFrameInfo&,
    std::function<void(std::optional<std::string>)> done) {
  // Both answers need the one completion, and a moved function can have only one owner, so the two
  // callbacks share it. Cancel passes nullopt, which the page sees as null, while an empty entry
  // arrives as an empty string.
  auto shared = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(done));
  IMAlertController::promptForTextWithTitle(
      prompt, "", defaultText, self(), [shared](const std::string& text) { (*shared)(text); },
      [shared] { (*shared)(std::nullopt); });
}

// When its content process ends the web view goes blank; reloading brings the current page back.
void IMWebViewController::webViewWebContentProcessDidTerminate(WKWebView& webView) { webView.reload(); }

void IMWebViewController::decidePolicyForNavigationAction(
    WKWebView&, const WKNavigationAction& action, std::function<void(WKNavigationActionPolicy)> decisionHandler) {
  decisionHandler(shouldLoadURL(action.request()) ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}

// --- Notifications ---

void IMWebViewController::onDesktopNotif(const NSNotification& note) {
  // The observer exists from construction, so a note can arrive before the view does; calling
  // view() then would load it early.
  if (!isViewLoaded()) return;
  IMToast::show(note, view(), [this](const std::string& link) { setStartPage(link); });
}

void IMWebViewController::onThemeChanged(const NSNotification&) {
  if (auto nav = navigationController()) IMStyle::styleNavigationBar(*nav->navigationBar());
  // Shortcut icons are tinted when they are built, so a new theme needs a new row.
  if (isViewLoaded() && !miniMode_) updateToolbar();
}

// Opens the named sketch page in a small browser on the same navigation stack. Mini mode and start
// page are set before the push because viewDidLoad reads both. A note whose object is not a string
// is ignored.
void IMWebViewController::onViewSketchPage(const NSNotification& note) {
  auto nav = navigationController();
  if (!nav || !note.object().isString()) return;
  auto page = make();
  page->setMiniMode(true);
  page->setStartPage(note.object().stringValue());
  nav->pushViewController(page, true);
}
