// The browser's chrome: bar buttons, the shortcut row, the burger card
// page, the progress bar, back and forward state, and the colour-theme
// exchange with the page after each load. Script arguments always go in as
// JSON literals, never pasted between quotes.
#include "community/IMWebViewController.h"

#include "community/IMNetwork.h"
#include "community/IMTVDataSource.h"
#include "community/IMTVThumbsViewController.h"
#include "community/InkmoorTV.h"
#include "community/IMWebScript.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMStyle.h"
#include "panels/IMToolTip.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/web/WKWebView.h"
#include "util/community_address.h"
#include "util/screen.h"

namespace {

// Ties the controls around the web view to what the page is doing. Taps turn into loads, history
// steps or pushed screens, while the web view's observers drive the progress bar and the back and
// forward buttons. After each load the page is asked for its theme, which the burger menu shows
// and can change in the page. Callbacks hold the browser weakly, because it owns many of the
// objects that keep them.
constexpr CGFloat kShortcutSize = 44;

bool browserOnPad() { return im_device_profile().idiom == ImDeviceIdiom::Pad; }

std::shared_ptr<UIImage> tintedIcon(const std::string& name) {
  auto image = UIImage::imageNamed(name);
  auto tint = IMStyle::color(kIMStyleNavbarTint);
  // Without a theme tint the icon is returned uncoloured, and a missing image stays null.
  return image && tint ? image->imageWithTintColor(tint) : image;
}

}  // namespace

// --- Bar buttons ---

void IMWebViewController::buildBarButtons() {
  std::weak_ptr<IMWebViewController> weak = self();
  // Makes a bar button from an image and a member function. The weak pointer is locked at each
  // tap, so a tap after the browser has gone does nothing.
  auto item = [&](const std::string& image, void (IMWebViewController::*action)()) {
    return UIBarButtonItem::itemWithImage(UIImage::imageNamed(image), UIBarButtonItemStylePlain,
                                          [weak, action](UIBarButtonItem&) {
                                            if (auto me = weak.lock()) ((*me).*action)();
                                          });
  };
  std::vector<std::shared_ptr<UIBarButtonItem>> left;
  // closeItem_ stays null when the browser is not modal, and showCloseTip relies on that.
  if (isModal_) {
    closeItem_ = item("icons_layer_close", &IMWebViewController::closeTapped);
    left.push_back(closeItem_);
  }
  backItem_ = item("icons_menu_back_c", &IMWebViewController::backTapped);
  forwardItem_ = item("icons_menu_forward_c", &IMWebViewController::forwardTapped);
  // Nothing has loaded yet, so there is no history; historyChanged enables these later.
  backItem_->setEnabled(false);
  forwardItem_->setEnabled(false);
  left.push_back(backItem_);
  left.push_back(forwardItem_);
  navigationItem().setLeftBarButtonItems(left);
  burgerItem_ = item("icons_menu_burger", &IMWebViewController::burgerTapped);
  navigationItem().setRightBarButtonItem(burgerItem_);
}

void IMWebViewController::showCloseTip() {
  // The tip appears while the stored count is 0 or 1. closeTapped raises the count, so after two
  // closings the tip stays away.
  if (!closeItem_ || NSUserDefaults::standardUserDefaults()->integerForKey("tip-close") > 1) return;
  std::weak_ptr<UIBarButtonItem> item = closeItem_;
  // Waits 250,000,000 nanoseconds, a quarter of a second. If the button has gone by then, no tip
  // is shown.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 250'000'000), dispatch_get_main_queue(), [item] {
    if (auto close = item.lock()) {
      IMToolTip::presentTip(NSLocalizedString("Tap here when you're ready to return to your sketch", ""), close, true);
    }
  });
}

void IMWebViewController::addEdgeGestures() {
  std::weak_ptr<IMWebViewController> weak = self();
  auto edge = [&](unsigned edges, bool back) {
    auto pan = std::make_shared<UIScreenEdgePanGestureRecognizer>(
        self(), [weak, back](UIGestureRecognizer& g) {
          auto me = weak.lock();
          // Acts once, when the swipe ends; a cancelled swipe changes nothing.
          if (!me || g.state() != UIGestureRecognizerStateEnded) return;
          back ? me->backTapped() : me->forwardTapped();
        });
    pan->setEdges(edges);
    view()->addGestureRecognizer(pan);
  };
  edge(UIRectEdgeLeft, true);
  edge(UIRectEdgeRight, false);
}

void IMWebViewController::backTapped() {
  // The check is needed even with a button that can be disabled: edge swipes arrive here too, and
  // historyChanged can enable both buttons when only one direction has history.
  if (webView_ && webView_->canGoBack()) webView_->goBack();
}

void IMWebViewController::forwardTapped() {
  if (webView_ && webView_->canGoForward()) webView_->goForward();
}

// --- The shortcut row ---

std::shared_ptr<UIButton> IMWebViewController::shortcutButton(const std::string& image,
                                                              void (IMWebViewController::*action)()) {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setImage(tintedIcon(image), UIControlStateNormal);
  std::weak_ptr<IMWebViewController> weak = self();
  button->addTarget(
      self(),
      [weak, action](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto me = weak.lock()) ((*me).*action)();
      },
      UIControlEventTouchUpInside);
  // The order of calls becomes the order of buttons in the row, since updateToolbar lays them out
  // from this list.
  shortcuts_.emplace_back(image, button);
  return button;
}

void IMWebViewController::updateToolbar() {
  // Emptied first, because shortcutButton appends and a rebuild would otherwise double the row.
  shortcuts_.clear();
  const bool pad = browserOnPad();
  // Kept so that viewWillLayoutSubviews can tell when the width crosses the limit.
  toolbarWide_ = view()->bounds().size.width > 320;
  shortcutButton("icons_menu_home", &IMWebViewController::homeTapped);
  shortcutButton("icons_menu_pics", &IMWebViewController::tvTapped);
  if (pad) shortcutButton("icons_menu_profile", &IMWebViewController::profileTapped);
  // Left out only in a modal browser at most 320 points wide, where the close button takes up room
  // as well.
  if (!isModal_ || toolbarWide_) {
    shortcutButton("icons_menu_notifications", &IMWebViewController::notificationsTapped);
  }
  shortcutButton("icons_menu_search", &IMWebViewController::searchTapped);
  if (pad) shortcutButton("icons_menu_help", &IMWebViewController::helpTapped);
  // Room for the full set: six buttons of 44 make 264 on a tablet, four make 176 elsewhere. When
  // the notifications button is left out, the last 44 points stay empty.
  auto row = UIView::make(CGRectMake(0, 0, pad ? 264 : 176, kShortcutSize));
  row->setBackgroundColor(UIColor::clearColor());
  CGFloat x = 0;
  for (auto& [name, button] : shortcuts_) {
    button->setFrame(CGRectMake(x, 0, kShortcutSize, kShortcutSize));
    row->addSubview(button);
    x += kShortcutSize;
  }
  navigationItem().setTitleView(row);
}

// A sheet that grows past (or shrinks to) 320 points gains (or loses) the
// notifications button.
void IMWebViewController::viewWillLayoutSubviews() {
  // Rebuilds only on a crossing: going from 320 to 321 points does it, from 400 to 500 does not.
  // The check for an empty list keeps an early layout pass from building the row before
  // viewDidLoad does.
  if (!miniMode_ && !shortcuts_.empty() && (view()->bounds().size.width > 320) != toolbarWide_) updateToolbar();
}

void IMWebViewController::homeTapped() {
  load(IMNetwork::urlStringWithPath("/"));
  showTabBar(true, true);
}

void IMWebViewController::tvTapped() {
  auto nav = navigationController();
  if (!nav) return;
  auto source = IMTVDataSource::make();
  std::shared_ptr<UIViewController> tv;
  if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad && is_landscape()) {
    auto viewer = InkmoorTV::make();
    viewer->setDataSource(source);
    tv = viewer;
  } else {
    auto grid = IMTVThumbsViewController::make();
    grid->setImDataSource(source);
    tv = grid;
  }
  // Set before the push, which is when the navigation controller reads it.
  tv->setHidesBottomBarWhenPushed(true);
  // The source is already attached to the chosen screen when the feed opens. With no page loaded,
  // the address passed is empty.
  source->openFeed(currentUrl());
  nav->pushViewController(tv, true);
}

void IMWebViewController::profileTapped() { load(IMNetwork::urlStringWithPath("/me")); }
void IMWebViewController::notificationsTapped() { load(IMNetwork::urlStringWithPath("/activity")); }
void IMWebViewController::searchTapped() { load(IMNetwork::urlStringWithPath("/search")); }
// Goes through setStartPage because the help pages are on another host than the app's paths; this
// also makes help the start page.
void IMWebViewController::helpTapped() { setStartPage("help"); }

void IMWebViewController::showTabBar(bool show, bool animated) {
  auto tabs = tabBarController();
  if (!tabs) return;
  auto bar = tabs->tabBar();
  // Goes on only when the bar is hidden and should show, or is visible and should hide; otherwise
  // the frame would shift a second time.
  if (tabs->isTabBarHidden() != show) return;
  const CGFloat height = bar->frame().size.height;
  // The bar must be visible while it slides, in both directions. When hiding, the hidden flag is
  // set only after the animation.
  tabs->setTabBarHidden(false);
  std::weak_ptr<UITabBarController> weakTabs = tabs;
  UIView::animateWithDuration(
      animated ? 0.5 : 0,
      [bar, height, show] {
        CGRect f = bar->frame();
        // Showing moves the bar up by its height, hiding moves it down. With a height of 49,
        // hiding takes y from 431 to 480.
        f.origin.y += show ? -height : height;
        bar->setFrame(f);
      },
      [weakTabs, show](bool) {
        if (auto t = weakTabs.lock()) t->setTabBarHidden(!show);
      });
}

// --- The burger menu ---

void IMWebViewController::burgerTapped() {
  NSAny scope = NSAny::dictionary({{"canTheme", NSAny::boolean(canTheme_)},
                                   {"modal", NSAny::boolean(isModal_)},
                                   {"showReturn", NSAny::boolean(false)},
                                   {"theme", NSAny::string(theme_.empty() ? "#f2f2f3" : theme_)},
                                   {"currentUser", IMNetwork::currentUserInfo()}});
  auto page = IMDeckController::initWithLayout("BurgerCommunity.json", scope, IMDeckOptionScrollView);
  // Only a weak reference is kept, so burgerPage() returns null once the presentation lets the
  // page go.
  burger_ = page;
  page->presentFromBarButton(burgerItem_, self());
  auto deck = page->deck();
  deck->digest();
  std::weak_ptr<IMWebViewController> weak = self();
  // Attached after the first digest, so changes made during that pass do not reach
  // burgerScopeChanged.
  deck->setChangeBlock([weak](const std::string& key) {
    if (auto me = weak.lock()) me->burgerScopeChanged(key);
  });
  page->handleCommand("close", [weak] {
    if (auto me = weak.lock()) me->closeTapped();
  });
  page->handleCommand("go-imtv", [weak] {
    if (auto me = weak.lock()) {
      NSNotificationCenter::defaultCenter()->postNotificationName(IMAppIMTVNotification, NSAny(me->currentUrl()));
    }
  });
  page->handleCommandsWithBlock([weak](const std::string& action) {
    if (auto me = weak.lock()) me->burgerAction(action);
  });
}

void IMWebViewController::burgerScopeChanged(const std::string& key) {
  auto page = burger_.lock();
  // Other keys need no action here, and a late change after the page has gone is dropped.
  if (key != "theme" || !page) return;
  NSAny value = page->deck()->scope().objectForKey("theme");
  if (!value.isString()) return;
  theme_ = value.string();
  if (webView_) {
    // The stored value goes in as a literal, so "#ff8800" arrives in the page as a quoted string.
    webView_->evaluateJavaScript("window.im_theme_select(" + web_script_string(theme_) + ")");
  }
}

void IMWebViewController::burgerAction(const std::string& action) {
  // An empty action stops here, since runCommand would post it to the shell as a command.
  if (!action.empty()) runCommand(action);
}

// --- Page events ---

void IMWebViewController::observeWebView() {
  // Tokens in the list mean the observers are already attached; adding them again would report
  // each change twice.
  if (!webView_ || !webObservers_.empty()) return;
  std::weak_ptr<IMWebViewController> weak = self();
  webObservers_.push_back(webView_->addObserver("estimatedProgress", [weak](WKWebView&) {
    if (auto me = weak.lock()) me->progressChanged();
  }));
  for (const char* key : {"canGoBack", "canGoForward"}) {
    webObservers_.push_back(webView_->addObserver(key, [weak](WKWebView&) {
      if (auto me = weak.lock()) me->historyChanged(false);
    }));
  }
}

void IMWebViewController::stopObservingWebView() {
  if (webView_) {
    for (uint64_t token : webObservers_) webView_->removeObserver(token);
  }
  // An empty list is what lets observeWebView attach again at the next appearance.
  webObservers_.clear();
}

void IMWebViewController::progressChanged() {
  // Needs no null checks: the call comes from the web view's own observer, which is attached after
  // viewDidLoad has made both the view and the bar.
  const double progress = webView_->estimatedProgress();
  progress_->setFrame(CGRectMake(0, 0, view()->bounds().size.width, progress_->frame().size.height));
  progress_->setAlpha(1);
  progress_->setProgress(static_cast<float>(progress), true);
  // Each report takes a new number, so a finished load can tell whether another has started since.
  // If one load ends as 8 and the next reports 9 during the fade, the completion below sees 8
  // against 9 and leaves the new progress alone.
  const uint64_t generation = ++progressGeneration_;
  if (progress < 1.0) return;
  std::weak_ptr<IMWebViewController> weak = self();
  UIView::animateWithDuration(
      0.3, 0.3, UIViewAnimationOptionCurveEaseOut,
      [weak] {
        if (auto me = weak.lock()) me->progress_->setAlpha(0);
      },
      [weak, generation](bool) {
        auto me = weak.lock();
        if (me && me->progressGeneration_ == generation) me->progress_->setProgress(0, false);
      });
}

void IMWebViewController::historyChanged(bool afterLoad) {
  // Mini mode has no bar buttons. Back and forward are made together, so testing one covers both.
  if (!backItem_ || !webView_) return;
  if (!afterLoad) {
    backItem_->setEnabled(webView_->canGoBack());
    forwardItem_->setEnabled(webView_->canGoForward());
    return;
  }
  // After a load, a mismatch on either side enables both buttons instead of copying the state. If
  // back is disabled though history exists, forward is enabled too, and forwardTapped ignores the
  // tap when there is nowhere to go.
  if (backItem_->isEnabled() != webView_->canGoBack() || forwardItem_->isEnabled() != webView_->canGoForward()) {
    backItem_->setEnabled(true);
    forwardItem_->setEnabled(true);
  }
}

void IMWebViewController::didFinishNavigation(WKWebView& webView, const std::shared_ptr<WKNavigation>&) {
  finishNavigationHandler(webView);
  historyChanged(true);
  readTheme();
  appendDebugInfo();
}

// The answer comes later, so the browser is held weakly meanwhile. Both "ff8800" and "#ff8800" are
// stored as "#ff8800"; a result that is not a string leaves the earlier theme in place.
void IMWebViewController::readTheme() {
  std::weak_ptr<IMWebViewController> weak = self();
  webView_->evaluateJavaScript("window.im_theme_get()", [weak](const NSAny& result, const NSErrorPtr& error) {
    auto me = weak.lock();
    if (!me) return;
    if (result.isString()) {
      const std::string& text = result.string();
      me->theme_ = text.rfind("#", 0) == 0 ? text : "#" + text;
    }
    // A page without im_theme_get raises an error, which marks it as unable to change themes; the
    // burger menu reads this when it next opens.
    me->canTheme_ = !error;
  });
}

// Diagnostics of the identity, shown only on pages of the app host: the
// text holds the device's secret. It goes in as a JSON string added as a
// text node, so the page can neither read it as markup nor break out.
void IMWebViewController::appendDebugInfo() {
  auto url = webView_->URL();
  if (!url || url->absoluteString().find("/httpHeaders") == std::string::npos) return;
  // The search above matches anywhere in the address, even in a query, so the host is compared
  // separately and must be equal.
  if (url->host() != community_app_host()) return;
  // Collected only after both checks have passed, so other pages never cause the text to be built.
  const std::string text = "\n\n\nIMNetwork\n" + IMNetwork::getDebugInfo();
  // textContent keeps the line breaks, and the pre element displays them as separate lines.
  webView_->evaluateJavaScript("(function(t){var p=document.createElement('pre');p.textContent=t;"
                               "document.body.appendChild(p);})(" +
                               web_script_string(text) + ");");
}
