// The web app screen. The web view is observed only between appearing and
// disappearing (the tokens are kept, so the pairs always match), and the
// tab bar is slid by its own frame, un-hidden first so the slide is seen.
#include "community/SkCommunityController.h"

#include "community/IMLoginViewController.h"
#include "panels/IMStyle.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_url.h"
#include "platform/net/NSURLRequest.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/web/WKWebView.h"
#include "util/community_address.h"
#include "util/image.h"

namespace {
constexpr double kPageTimeout = 60;
constexpr CGFloat kIconSize = 44;
constexpr double kTabBarSlide = 0.5;
const char* const kObservedKeyPaths[] = {"canGoBack", "canGoForward", "estimatedProgress", "loading", "title"};

bool isPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }
}  // namespace

// Covers a controller destroyed without having disappeared first. The web view is still held while
// this body runs, so its observers can be removed.
SkCommunityController::~SkCommunityController() { stopObserving(); }

std::shared_ptr<SkCommunityController> SkCommunityController::self() {
  return std::static_pointer_cast<SkCommunityController>(sharedController());
}

std::string SkCommunityController::startPageAddress() { return community_base_address(); }
std::string SkCommunityController::homeAddress() { return community_base_address() + "/"; }
std::string SkCommunityController::profileAddress() { return community_base_address() + "/me"; }
std::string SkCommunityController::searchAddress() { return community_base_address() + "/search"; }
std::string SkCommunityController::helpAddress() { return community_www_address() + "/help"; }

void SkCommunityController::viewDidLoad() {
  if (auto nav = navigationController()) IMStyle::styleNavigationBar(*nav->navigationBar());
  navigationItem().setLargeTitleDisplayMode(UINavigationItemLargeTitleDisplayModeNever);
  auto root = view();
  // The web view has to exist before load(), which uses it unchecked, and before the first
  // viewWillAppear(), where startObserving() would otherwise register nothing.
  webView_ = WKWebView::make(root->bounds());
  // The system background colour exists only from iOS 13 on.
  if (UIDevice::currentDevice()->systemVersionValue() >= 13) root->setBackgroundColor(UIColor::systemBackgroundColor());
  root->addSubview(webView_);
  load(startPageAddress());
  // Makes this controller receive the end of each drag, which is what moves the tab bar.
  webView_->scrollView()->setScrollDelegate(self());
}

void SkCommunityController::viewDidLayoutSubviews() {
  // The web view is placed by frame and not by constraints, so it must be refitted at each layout.
  // The check covers a layout before the web view is made.
  if (webView_) webView_->setFrame(view()->bounds());
}

void SkCommunityController::viewWillAppear(bool) {
  // The bar is built before observing starts, so that a change reported by the web view finds the
  // new buttons to enable.
  buildBar();
  startObserving();
}

void SkCommunityController::viewWillDisappear(bool) { stopObserving(); }

void SkCommunityController::buildBar() {
  // The controller owns the navigation item and so these buttons; a strong pointer in their blocks
  // would form a cycle and keep the controller alive.
  std::weak_ptr<SkCommunityController> weak = self();
  // Each button carries a pointer to a member function, called through the weak pointer if the
  // controller still lives.
  auto item = [&](const char* image, void (SkCommunityController::*action)()) {
    return UIBarButtonItem::itemWithImage(UIImage::imageNamed(image), UIBarButtonItemStylePlain,
                                          [weak, action](UIBarButtonItem&) {
                                            if (auto s = weak.lock()) ((*s).*action)();
                                          });
  };
  auto back = item("icons_menu_back_c.png", &SkCommunityController::handleBack);
  auto forward = item("icons_menu_forward_c.png", &SkCommunityController::handleForward);
  back->setEnabled(false);
  forward->setEnabled(false);
  // The order is relied on elsewhere: startObserving() takes index 0 as back and index 1 as
  // forward.
  navigationItem().setLeftBarButtonItems({back, forward});
  navigationItem().setRightBarButtonItem(item("icons_menu_burger.png", &SkCommunityController::handleMenuTapped));

  const bool pad = isPad();
  // The width must match the number of buttons added below: six on a pad give 264 points, four
  // elsewhere give 176. Adding or dropping a button means changing the factor too.
  auto titleView = std::make_shared<UIView>(CGRectMake(0, 0, pad ? 6 * kIconSize : 4 * kIconSize, kIconSize));
  addIconButton(*titleView, "icons_menu_home.png", &SkCommunityController::handleHome);
  addIconButton(*titleView, "icons_menu_pics.png", &SkCommunityController::handleTV);
  if (pad) addIconButton(*titleView, "icons_menu_profile.png", &SkCommunityController::handleProfile);
  addIconButton(*titleView, "icons_menu_notifications.png", &SkCommunityController::handleFeed);
  addIconButton(*titleView, "icons_menu_search.png", &SkCommunityController::handleSearch);
  if (pad) addIconButton(*titleView, "icons_menu_help.png", &SkCommunityController::handleHelp);
  navigationItem().setTitleView(titleView);
}

void SkCommunityController::addIconButton(UIView& titleView, const char* image,
                                          void (SkCommunityController::*action)()) {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  // The place follows from how many buttons are already there, so the order of calls is the order
  // on screen: the first sits at 0, the third at 2 * 44 = 88. Any other subview in the title view
  // would shift the later ones.
  const CGFloat x = kIconSize * static_cast<CGFloat>(titleView.subviews().size());
  button->setFrame(CGRectMake(x, 0, kIconSize, kIconSize));
  // The tint is baked into the image here, so a changed theme colour shows once buildBar() runs
  // again at the next appearance.
  button->setImage(image_tinted_with_color(UIImage::imageNamed(image), IMStyle::color(kIMStyleNavbarTint)),
                   UIControlStateNormal);
  button->setShowsTouchWhenHighlighted(true);
  std::weak_ptr<SkCommunityController> weak = self();
  button->addTarget(self(), [weak, action](UIControl&, const std::shared_ptr<UIEvent>&) {
    if (auto s = weak.lock()) ((*s).*action)();
  }, UIControlEventTouchUpInside);
  titleView.addSubview(button);
}

void SkCommunityController::startObserving() {
  // Tokens still in the list mean observing is already on; registering again would run each
  // handler twice.
  if (!webView_ || !observers_.empty()) return;
  std::weak_ptr<SkCommunityController> weak = self();
  for (const char* keyPath : kObservedKeyPaths) {
    const std::string path = keyPath;
    observers_.push_back(webView_->addObserver(path, [weak, path](WKWebView& web) {
      auto s = weak.lock();
      if (!s) return;
      // The buttons are looked up at each change and not captured, because buildBar() replaces
      // them at every appearance. The size checks below cover a bar that has no such button.
      const auto& left = s->navigationItem().leftBarButtonItems();
      if (path == "canGoBack" && !left.empty()) left[0]->setEnabled(web.canGoBack());
      if (path == "canGoForward" && left.size() > 1) left[1]->setEnabled(web.canGoForward());
    }));
  }
}

void SkCommunityController::stopObserving() {
  if (webView_)
    for (uint64_t token : observers_) webView_->removeObserver(token);
  // An empty list is what lets startObserving() register again at the next appearance.
  observers_.clear();
}

void SkCommunityController::load(const std::string& address) {
  auto url = NSURL::URLWithString(address);
  // An address that does not parse is logged and dropped, and the current page stays.
  if (!url) {
    im_log("SkCommunityController: not an address: %s", address.c_str());
    return;
  }
  webView_->loadRequest(NSURLRequest(url, NSURLRequestUseProtocolCachePolicy, kPageTimeout));
}

void SkCommunityController::handleBack() { webView_->goBack(); }
void SkCommunityController::handleForward() { webView_->goForward(); }
void SkCommunityController::handleHome() { load(homeAddress()); }
void SkCommunityController::handleProfile() { load(profileAddress()); }
void SkCommunityController::handleSearch() { load(searchAddress()); }
void SkCommunityController::handleHelp() { load(helpAddress()); }

void SkCommunityController::showSignIn() { showViewController(IMLoginViewController::make()); }

void SkCommunityController::scrollViewWillEndDragging(UIScrollView&, CGPoint velocity, CGPoint*) {
  im_log("scrollViewWillEndDragging velocity: {%g, %g}", velocity.x, velocity.y);
  // A positive velocity means the content is moving on down the page, so 1.2 hides the bar, while
  // -0.8, or a drag that ends at rest with 0, brings it back. The target is left alone, so the
  // scroll ends where it would have.
  slideTabBar(velocity.y > 0);
}

void SkCommunityController::slideTabBar(bool hide) {
  auto tabs = tabBarController();
  if (!tabs) return;
  auto bar = tabs->tabBar();
  // The hidden flag doubles as the record of where the bar is: a bar already in the wanted state
  // must not be moved by another height.
  if (bar->isHidden() == hide) return;
  const CGRect from = bar->frame();
  bar->setHidden(false);
  // The shift is relative to the current frame, so a show undoes the hide before it. A bar 49 high
  // at y 763 slides to 812 when hidden and back to 763 when shown.
  const CGFloat dy = hide ? from.size.height : -from.size.height;
  // When hiding, the flag is set only in the completion, as setting it earlier would make the bar
  // vanish before it had slid away.
  UIView::animateWithDuration(
      kTabBarSlide, [bar, from, dy] { bar->setFrame(CGRectOffset(from, 0, dy)); },
      [bar, hide](bool) { bar->setHidden(hide); });
}
