// The launch: the main thread's steps, the launch queue's document work and
// the first screen (see the header).
#include <string>

#include "app/AppDelegate.h"
#include "app/AppDocuments.h"
#include "app/IMAnalytics.h"
#include "app/IMSettingsController.h"
#include "app/IMWelcomeViewController.h"
#include "canvas/SketchView.h"
#include "community/IMNetwork.h"
#include "desktop/IMDesktopViewController.h"
#include "documents/SketchSaveSlots.h"
#include "panels/IMLoadingViewController.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/net/NSHTTPCookieStorage.h"
#include "platform/net/NSURLCache.h"
#include "platform/uikit/RatingPrompt.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "raster/im_raster_retain.h"
#include "util/clock.h"
#include "util/device.h"
#include "util/paths.h"
#include "util/screen.h"

namespace {

// Shifting left by 20 multiplies by 1,048,576, so 8u << 20 is 8,388,608 bytes, or 8 MiB. The first
// two sizes bound the shared URL cache, the third the downloaded images.
constexpr size_t kMemoryCacheBytes = 8u << 20;
constexpr size_t kDiskCacheBytes = 64u << 20;
constexpr size_t kImageCacheBytes = 64u << 20;
// The store's identifier of the application, for the rating prompt.
constexpr const char* kStoreAppId = "inkmoor";

// The older per-stylus flags, in the order they are tested, with the
// stylus each chooses.
constexpr const char* kLegacyStylusFlags[][2] = {{"support_wacom", "wacom"},
                                                 {"jot_touch", "jot"},
                                                 {"support_fiftythree", "fiftythree"},
                                                 {"support_pogo", "pogo"},
                                                 {"support_jaja", "jaja"}};

// Runs in firstScreen just before appLaunched, so the identifier and the thresholds are in place
// when the launch is counted.
void setUpRatingPrompt() {
  auto prompt = RatingPrompt::shared();
  prompt->setAppId(kStoreAppId);
  prompt->setDaysUntilPrompt(7);
  prompt->setUsesUntilPrompt(20);
  prompt->setSignificantEventsUntilPrompt(-1);
  prompt->setTimeBeforeReminding(3);
  prompt->setDebug(false);
}

}  // namespace

// Registered values are fallbacks: NSUserDefaults returns one only while nothing is stored under
// its key, and it does not save them. They must therefore be registered again at each launch, and
// changing one here alters the setting for users who never chose a value.
NSAny AppDelegate::registeredDefaults() {
  return NSAny::dictionary({
      {"auto_close_tools", true},
      {"enable_external", false},
      {"canvas_interpolation", "nearest"},
      {"canvas_rotation_value", "enabled"},
      {"external_screen_mode", "disabled"},
      {"restrict_community", false},
      {"shape_snapping", true},
      {"show_mirror_lines", true},
      {"show_touches", false},
      {"tap_hold_color_pick", true},
      {"turbo_mode", true},
      {"no_layer_limits", false},
      {"undo_persist", true},
      {"reset_autosave", false},
      {"miniLayers", true},
      {"newSketchPresets", NSAny::integer(1)},
      {"resizeConstrain", true},
      {"resizeFilter2", NSAny::integer(3)},
      {"stylus", "none"},
      {"use_force_touch", true},
      {"theme-primary", "#c30c2b"},
      {"theme-background", "#161616"},
      {"theme-desktop", "starring.png"},
      {"gesture-two", "undo"},
      {"gesture-three", "redo"},
      {"gesture-four", "both"},
      {"gesture-pinch", "none"},
      {"tap_hold_delay", 0.5f},
  });
}

void AppDelegate::registerDefaults() { NSUserDefaults::standardUserDefaults()->registerDefaults(registeredDefaults()); }

// Turns the older on/off flags into the single "stylus" setting. The first flag set in table order
// wins: with jot_touch and support_pogo both on, "stylus" becomes "jot". With no flag on, the
// stored choice is left alone.
void AppDelegate::convertLegacyStylusFlags() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  for (const auto& flag : kLegacyStylusFlags) {
    if (defaults->boolForKey(flag[0])) {
      defaults->setObject(NSAny(flag[1]), "stylus");
      break;
    }
  }
  // The whole table is cleared, not just the flag that matched. A flag left on would overwrite
  // "stylus" again at the next launch and undo a later choice by the user.
  for (const auto& flag : kLegacyStylusFlags) defaults->removeObjectForKey(flag[0]);
}

// A repeated call replaces the URL cache with a new one but keeps an image cache that is already
// installed.
void AppDelegate::applyNetworkSettings() {
  NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookieAcceptPolicy(NSHTTPCookieAcceptPolicyAlways);
  NSURLCache::setSharedURLCache(std::make_shared<NSURLCache>(kMemoryCacheBytes, kDiskCacheBytes, "nsurlcache"));
  if (!ImageDownloadCache::shared())
    ImageDownloadCache::setShared(
        std::make_shared<ImageDownloadCache>(caches_directory_path() + "ImageDownloadCache", kImageCacheBytes));
}

// Called at the start of firstScreen, so the budgets are applied before an autosaved drawing is
// loaded.
void AppDelegate::applyMemoryBudgets() { apply_memory_budgets(IMNetwork::resourceJsonNamed("Budgets.json")); }

// Does only the quick work on the main thread and returns while the loading screen is still up.
// Migration and opening the slots go to the launch queue, which then posts firstScreen back to the
// main queue. Code that needs the first screen must wait for launchFinished_, not for this method
// to return.
bool AppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication& app, const NSAny& launchOptions) {
  IMAnalytics::configure();
  clock_init();
  // Comes before the steps that consult settings, so that reads such as reset_autosave in
  // firstScreen find a fallback.
  registerDefaults();
  convertLegacyStylusFlags();
  app.setStatusBarHidden(!show_status_bar());
  // A host that shows the window itself (the desktop program) hands it
  // over before the launch; otherwise it is made here.
  if (!window_) setWindow(UIWindow::make(UIScreen::mainScreen()->bounds()));
  window_->setAutoresizesSubviews(true);
  IMSettingsController::updateDerivedThemeColors();
  // The loading screen goes up before the document work is queued, so the migrations have a
  // visible window to show their progress over.
  window_->setRootViewController(std::make_shared<IMLoadingViewController>());
  window_->makeKeyAndVisible();
  IMSettingsController::updateDerivedThemeColors();
  im_raster_retain();
  launchQueue_ = dispatch_queue_create(kLaunchQueueLabel);
  // The blocks hold this shared pointer, which keeps the delegate alive until firstScreen has run.
  std::shared_ptr<AppDelegate> self = shared_from_this();
  std::shared_ptr<UIView> rootView = window_;
  dispatch_async(launchQueue_, [self, launchOptions, rootView] {
    AppDocuments::migrate(rootView);
    // The result is dropped on purpose: the call makes the slot library ready on this queue, after
    // the migrations have settled the files it reads. firstScreen asks for the same shared object
    // later.
    SketchSaveSlots::sharedSlots();
    // Views may be changed only on the main thread, hence the hop back. Posting from inside the
    // block also guarantees that migration is over before firstScreen looks at the slots.
    dispatch_async(dispatch_get_main_queue(), [self, launchOptions] { self->firstScreen(launchOptions); });
  });
  const double system = UIDevice::currentDevice()->systemVersionValue();
  // The Home and Date shortcut icons that shortcutItems uses arrived with iOS 9.1, later than
  // shortcut items themselves.
  if (system >= 9.1) installShortcutItems(app);
  // The notification centre exists from iOS 10. Its delegate has to be set before the launch
  // method returns, or the response that started the application could be missed.
  if (system >= 10) UNUserNotificationCenter::currentNotificationCenter()->setDelegate(self);
  return true;
}

// Chooses the root screen first, then acts on what started the application, since community pages
// and the foreground call both depend on which screen is the root.
void AppDelegate::firstScreen(const NSAny& launchOptions) {
  applyMemoryBudgets();
  const std::optional<std::string> autosaveId = SketchView::autosaveSlotId();
  auto slots = SketchSaveSlots::sharedSlots();
  const NSAny activeId = slots ? slots->activeSlotId() : NSAny();
  // The active id can name a slot that is no longer in the library, so it is looked up as well as
  // compared. With autosave "A" and active slot "A" present, the drawing is recovered; with active
  // slot "B", or "A" missing, the root tabs appear.
  const bool activeExists = activeId.isString() && slots->slotWithId(activeId.string()) != nullptr;
  auto defaults = NSUserDefaults::standardUserDefaults();
  if (defaults->boolForKey("reset_autosave")) {
    // The request works once: the flag is turned off here so that the next launch can recover an
    // autosave again.
    defaults->setBool(false, "reset_autosave");
    im_log("First screen: the root tabs (the autosave was reset)");
    onNotifyWumble();
  } else if (activeExists && autosaveId && *autosaveId == activeId.string()) {
    im_log("First screen: the drawing screen, recovering the autosave");
    switchToSketchView();
    // The drawing screen is tested after the switch because the switch is what puts it in place.
    if (drawingScreen_ && drawingScreen_->sketchView()) drawingScreen_->sketchView()->loadFromAutoSaveAsync(true);
  } else {
    im_log("First screen: the root tabs");
    onNotifyWumble();
  }
  const NSAny push = launchOptions[UIApplicationLaunchOptionsRemoteNotificationKey];
  const auto shortcut = launchOptions[UIApplicationLaunchOptionsShortcutItemKey].objectAs<UIApplicationShortcutItem>();
  // A push takes precedence over a shortcut, and the drawing screen gets its launch call only when
  // neither is present.
  if (!push.isNil()) {
    openCommunityPage(pushPageUrl(push));
  } else if (shortcut && UIDevice::currentDevice()->systemVersionValue() >= 9) {
    dispatchShortcut(shortcut);
  } else {
    drawingScreenEntersForeground(true);
  }
  setUpRatingPrompt();
  RatingPrompt::shared()->appLaunched(push.isNil());
  IMWelcomeViewController::showIfAppropriate(viewController());
  // Set last, on the main queue. openFilesAfterLaunch polls for it from the same queue, so it
  // cannot open a file over a half-built first screen.
  launchFinished_ = true;
}
