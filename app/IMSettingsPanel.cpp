// The settings card page: a scope of the three theme defaults, written
// back as the cards change it. The page's blocks hold the deck and its
// controller weakly, so a block running after the page is gone does nothing.
#include <cstdio>

#include "app/IMSettingsController.h"
#include "app/IMWelcomeViewController.h"
#include "gallery/SkGalleryController.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIWindow.h"

namespace {

// Only "desktop" gets a fallback here; the two theme colours are passed on just as the defaults
// return them.
NSAny settingsScope() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  NSAny desktop = defaults->objectForKey("theme-desktop");
  return NSAny::dictionary({{"primary", defaults->objectForKey("theme-primary")},
                            {"background", defaults->objectForKey("theme-background")},
                            {"desktop", desktop.isNilOrNull() ? NSAny("#000000") : desktop}});
}

// "#RRGGBB" of a panel colour, opaque (an unreadable one is black).
std::string opaqueHex(const NSAny& value) {
  auto color = IMDeck::colorFromCSS(value);
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (color) color->getRed(&r, &g, &b, &a);
  // Clamping before rounding keeps each component within 0..255, so none spills into its neighbour
  // when shifted: 0.5 * 255 = 127.5 rounds to 128, written as 80.
  auto byte = [](CGFloat c) { return static_cast<unsigned>(std::lround(std::clamp<CGFloat>(c, 0, 1) * 255)); };
  // Exactly enough for "#", six digits and the terminating null.
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", (byte(r) << 16) | (byte(g) << 8) | byte(b));
  return text;
}

// The block reports only which key changed, so the new value is read back from the page's scope.
void scopeChanged(const std::weak_ptr<IMDeckController>& weak, const std::string& key) {
  auto page = weak.lock();
  if (!page) return;
  auto defaults = NSUserDefaults::standardUserDefaults();
  const NSAny value = page->deck()->scope().objectForKey(key);
  // The desktop value is stored as it comes, without hex conversion, and takes no part in deriving
  // the theme.
  if (key == "desktop") {
    defaults->setObject(value, "theme-desktop");
    return;
  }
  // Other scope keys are not persisted.
  if (key != "primary" && key != "background") return;
  // Must precede the derivation, which reads both colours back from the defaults rather than
  // taking them as arguments.
  defaults->setObject(NSAny(opaqueHex(value)), key == "primary" ? "theme-primary" : "theme-background");
  IMSettingsController::updateDerivedThemeColors();
  IMStyle::applyGlobalAppearances();
  // Refreshed only after the derivation, so the open page is updated with the new colours already
  // stored.
  page->updateTheme();
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppThemeChangedNotification, NSAny());
}

// Handles two action words and ignores others. Opening the system settings needs no page, so the
// weak reference is locked only for "welcome".
void actionFired(const std::weak_ptr<IMDeckController>& weak, const std::string& action) {
  if (action == "ios-settings") {
    UIApplication::sharedApplication()->openURL(UIApplicationOpenSettingsURLString);
  } else if (action == "welcome") {
    // The pages appear once the panel is gone, over the key window's root.
    auto page = weak.lock();
    if (!page) return;
    // The completion captures nothing and looks up the key window when it runs, not when the card
    // was tapped; without a window or root controller, nothing is shown.
    page->dismissWithCompletion([] {
      auto app = UIApplication::sharedApplication();
      auto window = app ? app->keyWindow() : nullptr;
      if (window && window->rootViewController()) IMWelcomeViewController::show(window->rootViewController());
    });
  }
}

}  // namespace

std::shared_ptr<IMDeckController> IMSettingsController::presentFromBarButton(
    const std::shared_ptr<UIBarButtonItem>& item) {
  auto page = IMDeckController::initWithLayout("PanelSettings.json", settingsScope(), 0);
  page->presentFromBarButton(item, nullptr);
  // The deck belongs to the page, so a block stored there with a strong reference could keep the
  // page alive through its own deck.
  std::weak_ptr<IMDeckController> weak = page;
  auto deck = page->deck();
  deck->setGenericActionBlock([weak](const std::string& action) { actionFired(weak, action); });
  deck->setChangeBlock([weak](const std::string& path) { scopeChanged(weak, path); });
  return page;
}

// Assigns through the reference settingsPresenter() returns, so calling this again just replaces
// the handler with an equal one.
void IMSettingsController::connectGallery() {
  SkGalleryController::settingsPresenter() = [](const std::shared_ptr<UIBarButtonItem>& item) {
    presentFromBarButton(item);
  };
}
