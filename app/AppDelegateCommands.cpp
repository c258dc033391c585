// The command words and the application notifications the delegate
// observes: each moves the user to a root screen or presents a screen over
// the root. Main thread.
#include <optional>
#include <string_view>
#include <utility>

#include "app/AppDelegate.h"
#include "app/SkTabController.h"
#include "canvas/SketchView.h"
#include "community/IMTVNavigationViewController.h"
#include "community/IMWebViewController.h"
#include "desktop/IMDesktopViewController.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkGalleryNotifications.h"
#include "panels/IMCardImageStrip.h"
#include "panels/IMStyle.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIWindow.h"

namespace {

using Command = AppDelegate::Command;

// The words that must match exactly, in the order they are tested.
constexpr std::pair<const char*, Command> kWords[] = {
    {"go-community", Command::kCommunity}, {"go-home", Command::kHome},
    {"go-sketch", Command::kSavedSketches}, {"go-wumble", Command::kWumble},
    {"go-imtv", Command::kTV},             {"sketch-create", Command::kNewSketch},
    {"sketch-loadlast", Command::kResume},
};
// The text after these five characters is the start argument, so "imtv:abc" gives "abc". A bare
// "imtv:" still routes to kTVStart, with an empty argument.
constexpr std::string_view kTVPrefix = "imtv:";

void post(const char* name, const NSAny& object = NSAny()) {
  NSNotificationCenter::defaultCenter()->postNotificationName(name, object);
}

}  // namespace

// Matching is exact and case-sensitive, so "Go-home" falls through to the default route, as does
// an object that is not text. The page test can run first because no word in kWords begins with
// "http" or "/".
AppDelegate::CommandRoute AppDelegate::routeForCommand(const NSAny& word) {
  if (!word.isString()) return {};
  const std::string& text = word.string();
  // The whole text is kept as the argument, prefix included: "/sketch/12" yields kCommunityPage
  // with "/sketch/12".
  if (text.starts_with("http") || text.starts_with("/")) return {Command::kCommunityPage, text};
  for (const auto& [name, command] : kWords)
    if (text == name) return {command, ""};
  if (text.starts_with(kTVPrefix)) return {Command::kTVStart, text.substr(kTVPrefix.size())};
  if (text == "usage-stats") return {Command::kUsageStats, ""};
  return {};
}

void AppDelegate::observeCommands(const std::shared_ptr<AppDelegate>& delegate) {
  using Handler = void (AppDelegate::*)(const NSNotification&);
  // onNotifyCommunity is overloaded, and the cast picks the form that takes a notification.
  const std::pair<const char*, Handler> handlers[] = {
      {IMAppRunCommandNotification, &AppDelegate::onNotifyCommand},
      {IMAppCommunityNotification, static_cast<Handler>(&AppDelegate::onNotifyCommunity)},
      {IMAppNewSketchNotification, &AppDelegate::onNotifyNewSketch},
      {IMAppSketchNotification, &AppDelegate::onNotifySketch},
      {IMAppLoadSaveSlotNotification, &AppDelegate::onNotifyLoadSlot},
      {IMAppIMTVNotification, &AppDelegate::onNotifyIMTV},
  };
  // The blocks hold the delegate weakly, so a registration does not keep it alive.
  std::weak_ptr<AppDelegate> weak = delegate;
  auto center = NSNotificationCenter::defaultCenter();
  for (const auto& [name, handler] : handlers) {
    // The init capture copies the member pointer into the block, because the handlers array is
    // local and gone once this function returns. Locking the weak pointer keeps the delegate alive
    // for the length of the handler call.
    center->addObserver(delegate, name, NSAny(), [weak, handler = handler](const NSNotification& note) {
      if (auto self = weak.lock()) ((*self).*handler)(note);
    });
  }
}

// Community pages, sketches and the TV screen are reached by calling their handlers directly with
// a notification built here; the home, saved sketches and wumble roots are reached by posting.
void AppDelegate::onNotifyCommand(const NSNotification& note) {
  const CommandRoute route = routeForCommand(note.object());
  switch (route.command) {
    case Command::kNone: return;
    // The original note is passed on because its object is already the page text that the route's
    // argument repeats.
    case Command::kCommunityPage: return onNotifyCommunity(note);
    case Command::kCommunity: return onNotifyCommunity(NSAny());
    // The tab roots belong to the delegate's launch side, which hears these.
    case Command::kHome: return post(IMAppHomeNotification);
    case Command::kSavedSketches: return post(IMAppSavedSketchesNotification);
    case Command::kWumble: return post(IMAppWumbleNotification);
    case Command::kTV: return onNotifyIMTV(NSNotification(IMAppIMTVNotification));
    case Command::kNewSketch: return onNotifyNewSketch(NSNotification(IMAppNewSketchNotification));
    case Command::kResume: return onNotifySketch(NSNotification(IMAppSketchNotification));
    // The argument travels as the note's object, which is where onNotifyIMTV looks for it. The
    // note built for kTV has no object, so that screen opens without a start.
    case Command::kTVStart: return onNotifyIMTV(NSNotification(IMAppIMTVNotification, NSAny(route.argument)));
    case Command::kUsageStats: return showUsageStats();
  }
}

// Without a slot, a window or a canvas this returns early, and both the remembered last slot and
// the active slot stay as they were.
void AppDelegate::onNotifyLoadSlot(const NSNotification& note) {
  auto slot = note.object().objectAs<Slot>();
  if (!slot) {
    im_log("Load slot: the notification carries no slot");
    return;
  }
  // The switch comes before the load because it replaces the canvas; a drawing loaded earlier
  // would go into the canvas being released.
  auto screen = switchToDrawingScreen();
  if (!screen || !screen->sketchView()) return;
  screen->sketchView()->loadFromObject(slot, true, nullptr);
  NSUserDefaults::standardUserDefaults()->setObject(NSAny::string(slot->uuid()), "IMLastSlotUUID");
  SketchSaveSlots::sharedSlots()->setActiveSlotId(NSAny::string(slot->uuid()));
}

// Resumes the autosaved drawing. The autosave's slot id is read and made active before the switch,
// since switching saves the outgoing canvas aside. With no autosave id the active slot is set to
// an empty value.
void AppDelegate::onNotifySketch(const NSNotification&) {
  const std::optional<std::string> autosaved = SketchView::autosaveSlotId();
  SketchSaveSlots::sharedSlots()->setActiveSlotId(autosaved ? NSAny::string(*autosaved) : NSAny());
  auto screen = switchToDrawingScreen();
  if (screen && screen->sketchView()) screen->sketchView()->loadFromAutoSaveAsync(true);
}

// Presents over the current root instead of replacing it, so the root stays in place underneath.
// With no root there is nothing to present from and the call does nothing.
void AppDelegate::onNotifyIMTV(const NSNotification& note) {
  auto root = viewController();
  if (!root) return;
  const NSAny& object = note.object();
  // Only text counts as a start. An empty string is still a value here, distinct from nullopt, so
  // "imtv:" and "go-imtv" reach the initializer differently.
  const std::optional<std::string> start = object.isString() ? std::optional(object.string()) : std::nullopt;
  auto tv = IMTVNavigationViewController::initWithRootViewController(nullptr, start);
  tv->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
  tv->setModalPresentationStyle(UIModalPresentationFullScreen);
  IMStyle::styleNavigationBar(*tv->navigationBar());
  root->presentViewController(tv, true);
}
