#pragma once
// The application delegate: one per process, the one owner of the window's
// root screen. At any time the window shows exactly one of the drawing
// screen, the root tabs or the full-screen community browser (while the
// launch is under way, the loading screen). Every switch drops all five
// controller properties first, then installs the new root, and crossfades
// a snapshot of the old root's view out over 0.25 s.
//
// The launch (AppDelegateLaunch.cpp) registers the user defaults, folds the
// older per-stylus flags into "stylus", shows the loading screen, starts the
// engine, and on its own serial queue migrates the documents and opens the
// save-slot library; back on the main queue it sets the memory budgets,
// picks the first screen (the drawing screen when the autosave belongs to
// the active slot, else the root tabs), opens the page a launch push names,
// reports the launch to the rating prompt and offers the welcome pages.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIApplicationDelegate.h"
#include "platform/usernotifications/UNUserNotificationCenter.h"

class DispatchQueue;
class IMDesktopViewController;
class IMHomeController;
class IMSketchCollectionController;
class IMWebViewController;
class NSNotification;
class Slot;
class UIApplicationShortcutItem;
class UIImage;
class UIViewController;
class UIWindow;

// Posted before the status bar turns: {"duration": seconds (double),
// "orientation": the new orientation (integer)}; and after it, object nil.
inline constexpr const char* IMOrientationChangeNotification = "IMOrientationChangeNotification";
inline constexpr const char* IMOrientationDidChangeNotification = "IMOrientationDidChangeNotification";
// The pressure-stylus kit hears the application leave and come back.
inline constexpr const char* kAlarmServiceEnteredBackgroundNotification = "kAlarmServiceEnteredBackgroundNotification";
inline constexpr const char* kAlarmServiceEnteredForegroundNotification = "kAlarmServiceEnteredForegroundNotification";

class AppDelegate : public UIApplicationDelegate,
                    public UNUserNotificationCenterDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
 public:
  // The serial queue of the launch's document work.
  static constexpr const char* kLaunchQueueLabel = "com.tumbleroot.inkmoor";
  // How long the old root's snapshot takes to fade out.
  static constexpr double kRootCrossfadeSeconds = 0.25;

  // The process's delegate (made by make() on first use).
  static std::shared_ptr<AppDelegate> shared();
  // A delegate that becomes `shared` and observes the nine command
  // notifications for as long as it lives (the three that ask for the tabs
  // here, the others through observeCommands). The network and image
  // caches are set up first.
  static std::shared_ptr<AppDelegate> make();
  AppDelegate() = default;
  ~AppDelegate() override;

  // ---- the window and its root ----
  const std::shared_ptr<UIWindow>& window() const { return window_; }
  // Also makes the window's first subview (the window itself while it has
  // none) the panels' popover parent.
  void setWindow(std::shared_ptr<UIWindow> w);
  // Lets the window and the root screens go, while the process's other
  // objects still live (the desktop program, before it ends).
  void releaseWindow();
  // The window's root view controller, whichever it is.
  std::shared_ptr<UIViewController> viewController() const;
  // The drawing screen while it is the root, else nil.
  const std::shared_ptr<IMDesktopViewController>& drawingScreen() const { return drawingScreen_; }
  // The root tabs while they are the root, else nil.
  const std::shared_ptr<UIViewController>& skController() const { return skController_; }
  // The community browser while it is the root (inside a navigation
  // controller), else nil.
  const std::shared_ptr<IMWebViewController>& communityController() const { return communityController_; }
  // Screens that hold no root; cleared on every switch.
  const std::shared_ptr<IMHomeController>& homeViewController() const { return homeViewController_; }
  void setHomeViewController(std::shared_ptr<IMHomeController> c) { homeViewController_ = std::move(c); }
  const std::shared_ptr<IMSketchCollectionController>& sketchesController() const { return sketchesController_; }
  void setSketchesController(std::shared_ptr<IMSketchCollectionController> c) { sketchesController_ = std::move(c); }

  // ---- root switching (main thread) ----
  // A new drawing screen becomes the root; an existing one unloads its
  // canvas (autosave, flush, release) and is gone before the new one is made.
  void switchToSketchView();
  // Makes the drawing screen the root unless it already is.
  void showDrawingScreen();
  // New root tabs become the root (the object is ignored).
  void onNotifyWumble(const NSAny& object = {});
  void onNotifyHome(const NSAny& object = {});
  void onNotifySavedSketches(const NSAny& object = {});
  // The community browser (already made, with its start page and close
  // block) becomes the root inside a navigation controller with the
  // application's bar style.
  void switchToCommunityBrowser(const std::shared_ptr<IMWebViewController>& browser);
  // The switch every root change goes through: takes a snapshot of the old
  // root's view, dismisses what the old root presents, runs `dropOld`, clears the five controller properties,
  // installs `build()`'s controller as the root (key and visible) and fades
  // the snapshot out over it. `build` stores what it makes in the property
  // that names it.
  void replaceRoot(const std::function<std::shared_ptr<UIViewController>()>& build,
                   const std::function<void()>& dropOld = nullptr);
  // Fills the drawing screen's hooks with the stylus adapter.
  static void installDrawingScreenHost();
  // The drawing screen's layout for this device: "IMDesktopViewController_iPad"
  // on a tablet, "_iPhoneX" on phones from system version 9, else "_iPhone".
  static std::string drawingScreenLayoutName();
  // Tells the drawing screen, when it is the root, that the application
  // came to the foreground (at launch: `launch`).
  void drawingScreenEntersForeground(bool launch);

  // ---- launch (AppDelegateLaunch.cpp) ----
  bool applicationDidFinishLaunchingWithOptions(UIApplication& app, const NSAny& launchOptions) override;
  // The settings every launch registers (a value the user or the program
  // stored wins over them): booleans and integers as numbers, the rest as
  // strings, "tap_hold_delay" as a float.
  static NSAny registeredDefaults();
  static void registerDefaults();
  // The first of the older per-stylus flags that is set chooses "stylus";
  // all five are removed whether set or not.
  static void convertLegacyStylusFlags();
  // The shared cookie store accepts every cookie; the shared URL cache
  // holds 8 MiB in memory and 64 MiB on disk ("nsurlcache"); the image
  // download cache holds 64 MiB.
  static void applyNetworkSettings();
  // "Budgets.json"'s entry for this device's memory sets the memory limits
  // (a value that is not a positive integer leaves its limit as it was).
  static void applyMemoryBudgets();
  // The serial launch queue while the launch uses it.
  const std::shared_ptr<DispatchQueue>& launchQueue() const { return launchQueue_; }
  // True once the first-screen step has run.
  bool launchFinished() const { return launchFinished_; }
  // Runs on the main queue after the launch queue's work.
  void firstScreen(const NSAny& launchOptions);

  // ---- state and lifecycle (AppDelegateLifecycle.cpp) ----
  void applicationWillResignActive(UIApplication& app) override;
  void applicationWillTerminate(UIApplication& app) override;
  void applicationDidEnterBackground(UIApplication& app) override;
  void applicationWillEnterForeground(UIApplication& app) override;
  void applicationDidBecomeActive(UIApplication& app) override;
  void applicationDidReceiveMemoryWarning(UIApplication& app) override;
  void applicationWillChangeStatusBarOrientation(UIApplication& app, UIInterfaceOrientation orientation,
                                                 double duration) override;
  void applicationDidChangeStatusBarOrientation(UIApplication& app, UIInterfaceOrientation old) override;
  // The strongest release of memory: image, preset and community caches,
  // the drawing screen's own memory warning, the pixel-buffer pool.
  static void emergencyFlushMemory();

  // ==== Commands, notifications, files, shortcuts and push ====
  // (AppDelegateCommands*.cpp, AppDelegateFiles*.cpp, AppDelegatePush*.cpp)
 public:
  // What a command word (the object of IMAppRunCommandNotification) asks
  // for. Words are exact and case-sensitive; an object that is not a
  // string asks for nothing.
  enum class Command { kNone, kCommunityPage, kCommunity, kHome, kSavedSketches, kWumble, kTV, kNewSketch,
                       kResume, kTVStart, kUsageStats };
  struct CommandRoute {
    Command command = Command::kNone;
    std::string argument;  // the page, or the TV start after "imtv:"
  };
  static CommandRoute routeForCommand(const NSAny& word);

  // Observes the command, community, new-sketch, resume, load-slot and TV
  // notifications for the delegate's whole life (the delegate is held weakly).
  static void observeCommands(const std::shared_ptr<AppDelegate>& delegate);
  void onNotifyCommand(const NSNotification& note);
  // The page is the notification's object; or a page string, or nil for
  // the browser's start page. With the tabs as root they show it in their
  // Community tab; otherwise the community browser becomes the root.
  void onNotifyCommunity(const NSNotification& note);
  void onNotifyCommunity(const NSAny& page);
  void onNotifyLoadSlot(const NSNotification& note);
  void onNotifySketch(const NSNotification& note);
  void onNotifyNewSketch(const NSNotification& note);
  void onNotifyIMTV(const NSNotification& note);

  // The size a picture becomes when it opens as a new drawing: within
  // `maxSide` on both sides, the proportions kept (single precision), at
  // least one pixel.
  static CGSize newSketchImageSize(CGSize pixels, double maxSide);
  // Opens `path` handed over by the system: a preset package (by its
  // extension, any case), a picture (by its first bytes) as a new drawing,
  // anything else imported as a drawing into a new slot with an alert.
  void openFile(const std::string& path);

  // The home-screen shortcut items this user gets (none when the community
  // is switched off); installed on `app`.
  static std::vector<std::shared_ptr<UIApplicationShortcutItem>> shortcutItems();
  static void installShortcutItems(UIApplication& app);
  // The community page a shortcut type opens (nil for an unknown type).
  static NSAny shortcutPage(const std::string& type);
  void dispatchShortcut(const std::shared_ptr<UIApplicationShortcutItem>& item);

  // The community page a push payload names: "sketch" (a number) gives
  // its sketch page, else "url" when it is a string; nil otherwise.
  static NSAny pushPageUrl(const NSAny& payload);
  // Opens that page (`perform`, or while inactive); while active a string
  // alert becomes a toast over the drawing screen instead.
  void handlePushNotification(const NSAny& payload, bool perform);
  // Lower-case hexadecimal, two digits a byte.
  static std::string deviceTokenHex(const NSAny& token);

  bool applicationOpenURL(UIApplication& app, const std::shared_ptr<NSURL>& url, const NSAny& options) override;
  void applicationPerformActionForShortcutItem(UIApplication& app,
                                               const std::shared_ptr<UIApplicationShortcutItem>& item,
                                               std::function<void(bool succeeded)> completion) override;
  void applicationDidReceiveRemoteNotification(UIApplication& app, const NSAny& userInfo) override;
  void applicationDidRegisterUserNotificationSettings(UIApplication& app,
                                                      const std::shared_ptr<UIUserNotificationSettings>&) override;
  void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication& app, const NSAny& token) override;
  void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication& app,
                                                                   const NSErrorPtr& error) override;
  void userNotificationCenterWillPresentNotification(
      UNUserNotificationCenter& center, const std::shared_ptr<UNNotification>& notification,
      std::function<void(UNNotificationPresentationOptions)> completion) override;
  void userNotificationCenterDidReceiveNotificationResponse(UNUserNotificationCenter& center,
                                                            const std::shared_ptr<UNNotificationResponse>& response,
                                                            std::function<void()> completion) override;

 private:
  // The page a push or shortcut opens: over the drawing screen when it is
  // the root, else as onNotifyCommunity.
  void openCommunityPage(const NSAny& page);
  // The drawing screen, made the root with a fresh canvas (the old one
  // unloaded first); null without a window.
  std::shared_ptr<IMDesktopViewController> switchToDrawingScreen();
  void newSketchFromImage(std::shared_ptr<UIImage> image, const std::shared_ptr<Slot>& folder);
  void presentNewSketchDialog(const std::shared_ptr<Slot>& folder);
  void newSketchFromDialog(const std::string& name, CGSize size, const std::string& imageName,
                           const std::shared_ptr<Slot>& folder);
  void importDocument(const std::string& path);
  // ==== end of commands, notifications, files, shortcuts and push ====

 public:
  // ---- usage page (AppDelegateUsage.cpp) ----
  // Presents the usage page over the window's root view controller; does
  // nothing without one.
  void showUsageStats();
  // ---- end usage page ----

 private:
  void clearControllers();
  // The three notifications that ask for the root tabs.
  void observeRoots();
  // The launch task's synchronous autosave inside a background task.
  void autoSaveInBackgroundTask();

  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UIViewController> skController_;
  std::shared_ptr<IMWebViewController> communityController_;
  std::shared_ptr<IMHomeController> homeViewController_;
  std::shared_ptr<IMSketchCollectionController> sketchesController_;
  std::shared_ptr<IMDesktopViewController> drawingScreen_;
  std::shared_ptr<DispatchQueue> launchQueue_;
  std::vector<NSNotificationObserverToken> observers_;
  bool launchFinished_ = false;
};
