// The start screen. Its scope is one dictionary shared with the deck, so a
// reply (user information, today's challenge) is stored and shown with a
// digest, never by rebuilding the page. Blocks hold the controller weakly.
#include "app/IMHomeController.h"

#include "app/IMAnalytics.h"
#include "app/IMSettingsController.h"
#include "community/IMNetwork.h"
#include "desktop/IMDesktopViewController.h"
#include "gallery/SkGalleryNotifications.h"
#include "panels/IMAlertController.h"
#include "panels/IMCardImageStrip.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMStyle.h"
#include "panels/IMToolTip.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "util/community_address.h"
#include "util/screen.h"

namespace {

constexpr CGFloat kBarInset = 44;
constexpr CGFloat kBarAndStatusInset = 64;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

IMHomeController::~IMHomeController() {
  if (observing_) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<IMHomeController> IMHomeController::self() {
  return std::static_pointer_cast<IMHomeController>(sharedController());
}

void IMHomeController::viewDidLoad() {
  UIViewController::viewDidLoad();
  setEdgesForExtendedLayout(UIRectEdgeAll);
  std::weak_ptr<IMHomeController> weak = self();
  NSNotificationCenter::defaultCenter()->addObserver(sharedController(), IMAppThemeChangedNotification, NSAny(),
                                                     [weak](const NSNotification&) {
                                                       if (auto me = weak.lock()) me->themeUpdated();
                                                     });
  observing_ = true;
  buildTitleView();
  buildBarButtons();
  if (!scrollView_) buildScrollView();
  buildDeck();
  registerActions();
  fetchChallenge();
  themeUpdated();
}

// The product's name in two halves; the second is the screen the user is on.
void IMHomeController::buildTitleView() {
  auto segment = std::make_shared<UISegmentedControl>(
      std::vector<std::string>{NSLocalizedString("INK", ""), NSLocalizedString("MOOR", "")});
  IMStyle::styleSegment(*segment, true);
  segment->setSelectedSegmentIndex(1);
  segment->setMomentary(true);
  std::weak_ptr<IMHomeController> weak = self();
  segment->addTarget(
      sharedController(),
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto me = weak.lock()) me->segmentChanged();
      },
      UIControlEventValueChanged);
  segment->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(nullptr, [weak](UIGestureRecognizer&) {
    if (auto me = weak.lock()) me->segmentChanged();
  }));
  navigationItem().setTitleView(segment);
}

void IMHomeController::buildBarButtons() {
  std::weak_ptr<IMHomeController> weak = self();
  auto item = [](const char* image, UIBarButtonItem::Action action) {
    return UIBarButtonItem::itemWithImage(UIImage::imageNamed(image), UIBarButtonItemStylePlain, std::move(action));
  };
  navigationItem().setLeftBarButtonItem(item("icons_menu_gear.png", [weak](UIBarButtonItem& sender) {
    if (auto me = weak.lock()) me->settingsTapped(sender.shared_from_this());
  }));
  navigationItem().setRightBarButtonItems({item("icons_menu_burger.png",
                                                [weak](UIBarButtonItem& sender) {
                                                  if (auto me = weak.lock()) me->burgerTapped(sender.shared_from_this());
                                                }),
                                           item("icons_menu_gallery.png", [weak](UIBarButtonItem&) {
                                             if (auto me = weak.lock()) me->segmentChanged();
                                           })});
}

// The page scrolls under the bars: the inset takes back what the automatic
// adjustment adds for the status bar and the navigation bar.
void IMHomeController::buildScrollView() {
  scrollView_ = std::make_shared<UIScrollView>(view()->bounds());
  scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const CGFloat top = UIApplication::sharedApplication()->isStatusBarHidden() ? kBarInset : kBarAndStatusInset;
  scrollView_->setContentInset(UIEdgeInsetsMake(-top, 0, 0, 0));
  view()->addSubview(scrollView_);
}

void IMHomeController::buildDeck() {
  scope_ = NSAny::dictionary();
  NSAny user = IMNetwork::currentUserInfo();
  if (!user.isNil()) scope_.setObject(user, "currentUser");
  if (IMNetwork::networkAvailable()) {
    deck_ = IMDeck::initWithLayout("PageHome.json", scope_, scrollView_);
  } else {
    deck_ = IMDeck::initWithLayout("PageHomeOffline.json", scope_, view());
  }
  deck_->digest();
}

void IMHomeController::registerActions() {
  std::weak_ptr<IMHomeController> weak = self();
  deck_->registerBlock(
      [weak] {
        if (auto me = weak.lock()) me->confirmLogout();
      },
      "logout");
  deck_->registerBlock(
      [weak] {
        if (auto me = weak.lock()) me->loginWithFacebook();
      },
      "login-facebook");
  deck_->setGenericActionBlock([weak](const std::string& action) {
    if (auto me = weak.lock()) me->runCommand(secureCommunityAddresses(action));
  });
}

void IMHomeController::confirmLogout() {
  std::weak_ptr<IMHomeController> weak = self();
  IMAlertController::confirmFrom(self(), NSLocalizedString(kIMHomeLogoutQuestion, ""), [weak](bool confirmed) {
    if (!confirmed) return;
    IMAnalytics::logEvent("logout");
    IMNetwork::logout([weak] {
      if (auto me = weak.lock()) me->fetchUserInfo();
    });
  });
}

void IMHomeController::fetchChallenge() {
  std::weak_ptr<IMHomeController> weak = self();
  IMNetwork::fetchTodaysChallengeInfo([weak](const NSAny& reply) {
    auto me = weak.lock();
    if (!me || reply.isNil()) return;
    me->scope_.setObject(reply, "home");
    me->deck_->digest();
  });
}

std::string IMHomeController::secureCommunityAddresses(std::string action) {
  const std::string base = community_base_address();
  const size_t scheme = base.find("://");
  const std::string rest = scheme == std::string::npos ? base : base.substr(scheme + 3);
  if (rest.empty()) return action;
  return replaceAll(std::move(action), "http://" + rest, "https://" + rest);
}

void IMHomeController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  if (scrollView_ && deck_) scrollView_->setContentSize(deck_->desiredSize());
}

void IMHomeController::viewWillAppear(bool animated) {
  UIApplication::sharedApplication()->setStatusBarHidden(!show_status_bar());
  UIViewController::viewWillAppear(animated);
  fetchUserInfo();
}

void IMHomeController::viewDidAppear(bool animated) {
  UIViewController::viewDidAppear(animated);
  NSUserDefaults::standardUserDefaults()->setObject(NSAny("home"), "start-screen");
}

// The screen schedules no delayed work of its own: its replies hold it
// weakly and find nothing once it is gone.
void IMHomeController::viewWillDisappear(bool animated) { UIViewController::viewWillDisappear(animated); }

bool IMHomeController::prefersStatusBarHidden() const { return !show_status_bar(); }

void IMHomeController::runCommand(const std::string& command) {
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppRunCommandNotification, NSAny(command));
}

void IMHomeController::burgerTapped(const std::shared_ptr<UIBarButtonItem>& sender) {
  NSAny scope = NSAny::dictionary({{"browser", NSAny::boolean(false)}});
  if (IMNetwork::currentUserId() != 0) scope.setObject(IMNetwork::currentUserInfo(), "currentUser");
  auto menu = IMDeckController::initWithLayout("BurgerCommunity.json", scope, IMDeckOptionScrollView);
  burger_ = menu;
  menu->presentFromBarButton(sender, self());
  std::weak_ptr<IMHomeController> weak = self();
  menu->handleCommandsWithBlock([weak](const std::string& action) {
    if (auto me = weak.lock()) me->runCommand(action);
  });
}

void IMHomeController::settingsTapped(const std::shared_ptr<UIBarButtonItem>& sender) {
  IMSettingsController::presentFromBarButton(sender);
}

void IMHomeController::segmentChanged() {
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppSavedSketchesNotification);
}

void IMHomeController::browseOnline() {
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppCommunityNotification);
}

void IMHomeController::newSketch() {
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppSketchNotification);
}

void IMHomeController::resumeSketch() {
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppSketchNotification);
}

void IMHomeController::fetchUserInfo() {
  std::weak_ptr<IMHomeController> weak = self();
  IMNetwork::fetchUserInfo([weak](const NSAny& info, bool) {
    if (auto me = weak.lock()) me->updateUserInfo(info);
  });
}

void IMHomeController::updateUserInfo(const NSAny& info) {
  scope_.setObject(info, "currentUser");
  if (deck_) deck_->digest();
}

void IMHomeController::themeUpdated() {
  if (auto nav = navigationController()) IMStyle::styleNavigationBar(*nav->navigationBar());
  if (auto segment = std::dynamic_pointer_cast<UISegmentedControl>(navigationItem().titleView())) {
    IMStyle::styleSegment(*segment, true);
  }
  view()->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
}

void IMHomeController::showThemeTip() {
  IMToolTip::presentTip(NSLocalizedString("Tap here to switch between color themes.", ""),
                        navigationItem().leftBarButtonItem(), true);
}
