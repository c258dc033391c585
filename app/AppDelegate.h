#pragma once
// The application delegate: one per process. It holds the application
// window (whose first subview is the parent of popovers) and the current
// root view controller, registers the user defaults at launch, and hears
// what the system hands the application: URLs (announced as "handleOpenURL"
// with the URL as object), shortcut items and push payloads, each also
// printed as one line ("Opened URL: …", "Shortcut item: …", "Push payload: …").
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIApplicationDelegate.h"

class IMDesktopViewController;
class UIWindow;
class UIViewController;

class AppDelegate : public UIApplicationDelegate {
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

  bool applicationOpenURL(UIApplication& app, const std::shared_ptr<NSURL>& url, const NSAny& options) override;
  void applicationPerformActionForShortcutItem(UIApplication& app,
                                               const std::shared_ptr<UIApplicationShortcutItem>& item,
                                               std::function<void(bool succeeded)> completion) override;
  void applicationDidReceiveRemoteNotification(UIApplication& app, const NSAny& userInfo) override;

  // ---- usage page (AppDelegateUsage.cpp) ----
  // Presents the usage page over the window's root view controller; does
  // nothing without one.
  void showUsageStats();
  // ---- end usage page ----

 private:
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<IMDesktopViewController> drawingScreen_;
};
