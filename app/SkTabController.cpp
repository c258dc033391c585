// The root tabs. The defaults announce every change without naming the key,
// so the controller remembers the "community_access" value it was built
// with and reacts only when that value differs.
#include "app/SkTabController.h"

#include "community/IMCommunityNotifications.h"
#include "community/IMWebViewController.h"
#include "community/SkCoOpsController.h"
#include "gallery/SkGalleryController.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"

namespace {

constexpr const char* kCommunityAccessKey = "community_access";

// The title doubles as the lookup key for its localized text.
std::shared_ptr<UINavigationController> makeTab(const std::shared_ptr<UIViewController>& root, const char* title) {
  auto nav = UINavigationController::make(root);
  nav->setTitle(NSLocalizedString(title, ""));
  return nav;
}

}  // namespace

// observing_ is set at the end of observe(), so a controller whose view never loaded has nothing
// to remove.
SkTabController::~SkTabController() {
  if (observing_) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// The callbacks capture the controller weakly: they do not keep it alive themselves, and a
// notification that comes after it is gone does nothing.
void SkTabController::observe() {
  auto center = NSNotificationCenter::defaultCenter();
  std::weak_ptr<SkTabController> weak = std::static_pointer_cast<SkTabController>(sharedController());
  center->addObserver(sharedController(), IMAppThemeChangedNotification, NSAny(), [weak](const NSNotification&) {
    if (auto self = weak.lock()) self->handleThemeChanged();
  });
  center->addObserver(sharedController(), IMAppWebNavigateNotification, NSAny(), [weak](const NSNotification& n) {
    if (auto self = weak.lock()) self->handleWebNavigateWithNotif(n.object());
  });
  center->addObserver(sharedController(), NSUserDefaultsDidChangeNotification, NSAny(),
                      [weak](const NSNotification&) {
                        if (auto self = weak.lock()) self->communityAccessMayHaveChanged();
                      });
  observing_ = true;
}

void SkTabController::viewDidLoad() {
  UITabBarController::viewDidLoad();
  observe();
  communityAccess_ = NSUserDefaults::standardUserDefaults()->objectForKey(kCommunityAccessKey);
  // Only the exact string "disabled" hides the community tabs; a missing value, another type or
  // any other text leaves them on.
  const bool communityOn = !(communityAccess_.isString() && communityAccess_.stringValue() == "disabled");
  // The order matters: handleWebNavigateWithNotif() expects the web browser's tab at index 1,
  // right after the gallery.
  std::vector<std::shared_ptr<UIViewController>> tabs{makeTab(SkGalleryController::make(), "Gallery")};
  if (communityOn) {
    auto community = makeTab(IMWebViewController::make(), "Community");
    IMStyle::styleNavigationBar(*community->navigationBar());
    tabs.push_back(community);
    tabs.push_back(makeTab(SkCoOpsController::make(), "Co-ops"));
  }
  setViewControllers(std::move(tabs));
  // Runs after the tabs are set because it styles the bars of whatever viewControllers() holds at
  // that moment.
  handleThemeChanged();
}

// Every bar here is styled explicitly, and a bar's own tint wins over the
// appearance-wide one; the stand-in keeps no appearance-wide bar tint.
void SkTabController::handleThemeChanged() {
  IMStyle::styleTabBar(*tabBar());
  for (auto& tab : viewControllers()) {
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(tab)) IMStyle::styleNavigationBar(*nav->navigationBar());
  }
}

void SkTabController::handleWebNavigateWithNotif(const NSAny& object) {
  setSelectedIndex(1);
  // With the community disabled there is only the gallery, so no browser to steer. A notification
  // without a page string ends here too, leaving the browser's stack and page untouched.
  if (viewControllers().size() < 2 || !object.isString()) return;
  auto nav = std::dynamic_pointer_cast<UINavigationController>(viewControllers()[1]);
  if (!nav || nav->viewControllers().empty()) return;
  // The browser is the root of its navigation stack, hence front(): screens pushed above it are
  // popped before the page is set.
  auto browser = std::dynamic_pointer_cast<IMWebViewController>(nav->viewControllers().front());
  if (!browser) return;
  nav->popToRootViewControllerAnimated(false);
  browser->setStartPage(object.stringValue());
}

void SkTabController::communityAccessMayHaveChanged() {
  NSAny now = NSUserDefaults::standardUserDefaults()->objectForKey(kCommunityAccessKey);
  // Compares the stored values, not their effect: going from unset to "enabled" still asks for a
  // new root, though both show the community tabs.
  if (now == communityAccess_) return;
  // Stored before posting, so another defaults notification arriving during the post finds the
  // values equal and does not post again.
  communityAccess_ = now;
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppHomeNotification);
}
