#pragma once
// The application delegate: one per process. It holds the application
// window (whose first subview is the parent of popovers) and the current
// root view controller, registers the user defaults at launch, and hears
// what the system hands the application: URLs (announced as "handleOpenURL"
// with the URL as object), shortcut items and push payloads, each also
// printed as one line ("Opened URL: …", "Shortcut item: …", "Push payload: …").
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIApplicationDelegate.h"
#include "platform/usernotifications/UNUserNotificationCenter.h"

class IMDesktopViewController;
class NSNotification;
class Slot;
class UIImage;
class UIWindow;
class UIViewController;

class AppDelegate : public UIApplicationDelegate, public UNUserNotificationCenterDelegate {
 public:
  static std::shared_ptr<AppDelegate> shared();

  const std::shared_ptr<UIWindow>& window() const { return window_; }
  // Also makes the window's first subview (the window itself while it has
  // none) the panels' popover parent.
  void setWindow(std::shared_ptr<UIWindow> w);
  // Lets the window and the drawing screen go, while the process's other
  // objects still live (the desktop program, before it ends).
  void releaseWindow();
  // The window's root view controller (exactly one at a time).
  std::shared_ptr<UIViewController> viewController() const;

  // The one drawing screen, made on first use with the stylus adapter as
  // its host (AppDrawingScreen.cpp).
  std::shared_ptr<IMDesktopViewController> drawingScreen();
  // Makes the drawing screen the window's root.
  void showDrawingScreen();
  // Fills the drawing screen's hooks with the stylus adapter.
  static void installDrawingScreenHost();
  // The drawing screen's layout for this device: "IMDesktopViewController_iPad"
  // on a tablet, "_iPhoneX" on phones from system version 9, else "_iPhone".
  static std::string drawingScreenLayoutName();
  // Tells the drawing screen, when it is the window's root, that the
  // application came to the foreground (at launch: `launch`).
  void drawingScreenEntersForeground(bool launch);
  // Launch and return to the foreground: an unfinished time-lapse
  // recording resumes (announced at launch, unless the launch opens a push
  // message or a shortcut).
  bool applicationDidFinishLaunchingWithOptions(UIApplication& app, const NSAny& launchOptions) override;
  void applicationWillEnterForeground(UIApplication& app) override;

  // The settings every launch registers (a value the user or the program
  // stored wins over them): booleans and integers as numbers, the rest as
  // strings, "tap_hold_delay" as a float.
  static NSAny registeredDefaults();
  // Registers them with the standard user defaults.
  static void registerDefaults();
  // The launch's network settings the community requests rely on: the
  // shared cookie store accepts every cookie, and the shared URL cache
  // holds 8 MB in memory and 64 MB on disk.
  static void applyNetworkSettings();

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
  void showUsageStats();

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
  // Replaces the root, the old one's look fading out over 0.25 s.
  void replaceRootCrossfading(const std::shared_ptr<UIViewController>& root);
  void newSketchFromImage(std::shared_ptr<UIImage> image, const std::shared_ptr<Slot>& folder);
  void presentNewSketchDialog(const std::shared_ptr<Slot>& folder);
  void newSketchFromDialog(const std::string& name, CGSize size, const std::string& imageName,
                           const std::shared_ptr<Slot>& folder);
  void importDocument(const std::string& path);
  // Set by observeCommands: what later blocks hold of the delegate.
  std::weak_ptr<AppDelegate> weakSelf_;
  // ==== end of commands, notifications, files, shortcuts and push ====

 private:
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<IMDesktopViewController> drawingScreen_;
};
