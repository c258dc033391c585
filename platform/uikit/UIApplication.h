#pragma once
// The application object: windows and the key window, event delivery
// (`sendEvent`, overridable by a subclass installed with
// `setSharedApplication`), key commands, URLs the application opens
// (recorded), background tasks with expiry, interface orientation, the
// application state and its delegate, home-screen shortcut items and
// remote-notification registration.
//
// What the system would do to a running application is raised through the
// `raise…` calls (tests, the command line of the application, the desktop
// window): each moves the state and tells the delegate and the default
// notification centre in the platform's order. Everything here belongs to
// the main thread, except beginning and ending background tasks.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_error.h"
#include "platform/uikit/UIApplicationDelegate.h"
#include "platform/uikit/UIApplicationShortcutItem.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UIGeometry.h"
#include "platform/uikit/UIResponder.h"

class UIWindow;
class NSTimer;

using UIBackgroundTaskIdentifier = unsigned long;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

enum UIApplicationState {
  UIApplicationStateActive = 0,
  UIApplicationStateInactive = 1,
  UIApplicationStateBackground = 2,
};

inline constexpr const char* UIApplicationOpenSettingsURLString = "app-settings:";

// Posted on the default notification centre, object the application, each
// right after the delegate heard the same event.
inline constexpr const char* UIApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* UIApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
// User info: the new (will) or old (did) orientation under this key.
inline constexpr const char* UIApplicationWillChangeStatusBarOrientationNotification =
    "UIApplicationWillChangeStatusBarOrientationNotification";
inline constexpr const char* UIApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";
inline constexpr const char* UIApplicationStatusBarOrientationUserInfoKey =
    "UIApplicationStatusBarOrientationUserInfoKey";

class UIApplication : public UIResponder {
 public:
  // How long a background task may run once the application is in the
  // background, unless a test sets another allowance.
  static constexpr double kBackgroundTimeAllowance = 30;

  UIApplication() = default;
  ~UIApplication() override;
  std::string className() const override { return "UIApplication"; }
  static std::shared_ptr<UIApplication> sharedApplication();
  // Installs the application object (a subclass, or a fresh one in tests).
  static void setSharedApplication(const std::shared_ptr<UIApplication>& app);

  // Held weakly: its owner keeps it for the life of the process.
  std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UIApplicationDelegate>& delegate) { delegate_ = delegate; }

  // Visible windows in the order they were shown.
  std::vector<std::shared_ptr<UIWindow>> windows() const;
  std::shared_ptr<UIWindow> keyWindow() const { return keyWindow_.lock(); }
  void setKeyWindow(const std::shared_ptr<UIWindow>& window);
  void addWindow(const std::shared_ptr<UIWindow>& window);
  void removeWindow(const UIWindow* window);

  // Delivers an event to the windows its touches belong to.
  virtual void sendEvent(const std::shared_ptr<UIEvent>& event);
  // A key press from a hardware keyboard: runs the first matching key
  // command from the first responder (else the key window) up the chain.
  bool handleKeyInput(const std::string& input, unsigned modifierFlags);

  // URLs are recorded, not opened; the completion reports success.
  bool canOpenURL(const std::string& url) const { return !url.empty(); }
  void openURL(const std::string& url, const std::map<std::string, std::string>& options = {},
               std::function<void(bool success)> completion = nullptr);
  const std::vector<std::string>& openedURLs() const { return openedURLs_; }

  // --- Background tasks (any thread) ---
  // A task keeps the application working after it leaves the foreground.
  // Once it has been in the background for the allowance, the system runs
  // the expiration handler of every task still open, once each, on the main
  // thread; a task its handler leaves open is ended for it (logged).
  // Beginning a task in the background once the allowance is spent gives
  // UIBackgroundTaskInvalid and keeps nothing.
  UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
  UIBackgroundTaskIdentifier beginBackgroundTaskWithName(const std::string& name, std::function<void()> handler);
  // Ending an unknown or already ended task does nothing but log.
  void endBackgroundTask(UIBackgroundTaskIdentifier identifier);
  size_t backgroundTaskCount() const;
  // Seconds left before expiry while in the background; a very large
  // number (the platform's "no limit") in the foreground.
  double backgroundTimeRemaining() const;
  void setBackgroundTimeAllowance(double seconds);
  // The system's time is up now: runs the expiration handlers as above.
  void expireBackgroundTasks();

  UIInterfaceOrientation statusBarOrientation() const { return orientation_; }
  void setStatusBarOrientation(UIInterfaceOrientation o) { orientation_ = o; }
  UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(UIStatusBarStyle s) { statusBarStyle_ = s; }
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool h) { statusBarHidden_ = h; }
  // Active until a launch is raised: a process that never raises one (a
  // test, the main job) runs in the foreground.
  UIApplicationState applicationState() const { return state_; }
  void setApplicationState(UIApplicationState s) { state_ = s; }
  long applicationIconBadgeNumber() const { return badge_; }
  void setApplicationIconBadgeNumber(long n) { badge_ = n; }
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }

  // --- Home-screen shortcut items ---
  const std::vector<std::shared_ptr<UIApplicationShortcutItem>>& shortcutItems() const { return shortcutItems_; }
  void setShortcutItems(std::vector<std::shared_ptr<UIApplicationShortcutItem>> items) {
    shortcutItems_ = std::move(items);
  }

  // --- Notification permission and remote notifications ---
  // The delegate hears the registered settings on the next run-loop turn.
  void registerUserNotificationSettings(const std::shared_ptr<UIUserNotificationSettings>& settings);
  std::shared_ptr<UIUserNotificationSettings> currentUserNotificationSettings() const { return settings_; }
  // The delegate hears the device token (32 bytes, the same for every
  // registration in one container: kept in Library/Preferences) on the
  // next run-loop turn, or the error set with
  // `setRemoteNotificationRegistrationError`.
  void registerForRemoteNotifications();
  void unregisterForRemoteNotifications() { registeredForRemote_ = false; }
  bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }
  void setRemoteNotificationRegistrationError(NSErrorPtr error) { registrationError_ = std::move(error); }

  // --- What the system raises ---
  bool isLaunched() const { return launched_; }
  // Launch: inactive while the delegate finishes launching (with these
  // options); when it answers yes, a URL or shortcut item in the options is
  // handed over too; `whileInactive` runs next; then the application
  // becomes active. A second launch is refused (logged).
  void raiseLaunch(const NSAny& launchOptions = {}, const std::function<void()>& whileInactive = nullptr);
  // Active → inactive (will resign) → background (did enter background);
  // starts the background-task allowance.
  void raiseEnterBackground();
  // Background → inactive (will enter foreground), `whileInactive`, then
  // active (did become active). Open background tasks stay open.
  void raiseEnterForeground(const std::function<void()>& whileInactive = nullptr);
  // Active ↔ inactive without leaving the foreground (an alert of the
  // system over the application).
  void raiseResignActive();
  void raiseBecomeActive();
  // The system ends the application: an active one first goes to the
  // background; then will terminate.
  void raiseTerminate();
  // Delegate, notification, every loaded view controller, then the
  // evicting caches are emptied.
  void raiseMemoryWarning();
  void raiseStatusBarOrientationChange(UIInterfaceOrientation orientation, double duration);
  // The system hands over a URL or a shortcut item: a running application
  // in the foreground gets it at once, one in the background is brought to
  // the foreground and gets it while inactive, one not yet launched is
  // launched with it in the launch options.
  void raiseOpenURL(const std::shared_ptr<NSURL>& url, const NSAny& options = {});
  void raiseShortcutItem(const std::shared_ptr<UIApplicationShortcutItem>& item);
  // A remote-notification payload for the delegate (the notification
  // centre's push path calls it while the application is active).
  void deliverRemoteNotification(const NSAny& payload);

 private:
  void post(const char* name, const NSAny& userInfo = {});
  void becomeActive();
  void handOverLaunchItems(const NSAny& launchOptions);
  void openURLNow(const std::shared_ptr<NSURL>& url, const NSAny& options);
  void performShortcutNow(const std::shared_ptr<UIApplicationShortcutItem>& item);
  // The background-task allowance starts when the application enters the
  // background and stops when it comes back.
  void startExpiryTimer();
  void stopExpiryTimer();
  static NSAny deviceToken();

  std::weak_ptr<UIApplicationDelegate> delegate_;
  std::vector<std::weak_ptr<UIWindow>> windows_;
  std::weak_ptr<UIWindow> keyWindow_;
  std::vector<std::string> openedURLs_;
  // Background tasks, guarded by tasksMutex_.
  mutable std::mutex tasksMutex_;
  std::map<UIBackgroundTaskIdentifier, std::function<void()>> tasks_;
  UIBackgroundTaskIdentifier nextTask_ = 1;
  double backgroundSince_ = -1;  // process clock at entering the background; -1 in the foreground
  bool allowanceSpent_ = false;
  double allowance_ = kBackgroundTimeAllowance;
  std::shared_ptr<NSTimer> expiryTimer_;
  UIInterfaceOrientation orientation_ = UIInterfaceOrientationPortrait;
  bool statusBarHidden_ = false;
  UIStatusBarStyle statusBarStyle_ = UIStatusBarStyleDefault;
  UIApplicationState state_ = UIApplicationStateActive;
  bool launched_ = false;
  long badge_ = 0;
  bool idleTimerDisabled_ = false;
  std::vector<std::shared_ptr<UIApplicationShortcutItem>> shortcutItems_;
  std::shared_ptr<UIUserNotificationSettings> settings_;
  bool registeredForRemote_ = false;
  NSErrorPtr registrationError_;
};
