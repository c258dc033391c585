#pragma once
// The application object: windows and the key window, event delivery
// (`sendEvent`, overridable by a subclass installed with
// `setSharedApplication`), key commands, opened URLs (recorded), background
// tasks, interface orientation and application state.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UIGeometry.h"
#include "platform/uikit/UIResponder.h"

class UIWindow;

using UIBackgroundTaskIdentifier = unsigned long;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

enum UIApplicationState {
  UIApplicationStateActive = 0,
  UIApplicationStateInactive = 1,
  UIApplicationStateBackground = 2,
};

inline constexpr const char* UIApplicationOpenSettingsURLString = "app-settings:";
// Posted (by the application shell) when the application became active.
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";

class UIApplication : public UIResponder {
 public:
  UIApplication() = default;
  std::string className() const override { return "UIApplication"; }
  static std::shared_ptr<UIApplication> sharedApplication();
  // Installs the application object (a subclass, or a fresh one in tests).
  static void setSharedApplication(const std::shared_ptr<UIApplication>& app);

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

  UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
  UIBackgroundTaskIdentifier beginBackgroundTaskWithName(const std::string& name, std::function<void()> handler);
  void endBackgroundTask(UIBackgroundTaskIdentifier identifier);
  size_t backgroundTaskCount() const { return tasks_.size(); }
  double backgroundTimeRemaining() const { return backgroundTimeRemaining_; }
  void setBackgroundTimeRemaining(double s) { backgroundTimeRemaining_ = s; }
  // Test hook: the system's time is up; runs every expiration handler.
  void expireBackgroundTasks();

  UIInterfaceOrientation statusBarOrientation() const { return orientation_; }
  void setStatusBarOrientation(UIInterfaceOrientation o) { orientation_ = o; }
  UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(UIStatusBarStyle s) { statusBarStyle_ = s; }
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool h) { statusBarHidden_ = h; }
  UIApplicationState applicationState() const { return state_; }
  void setApplicationState(UIApplicationState s) { state_ = s; }
  long applicationIconBadgeNumber() const { return badge_; }
  void setApplicationIconBadgeNumber(long n) { badge_ = n; }
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }

 private:
  std::vector<std::weak_ptr<UIWindow>> windows_;
  std::weak_ptr<UIWindow> keyWindow_;
  std::vector<std::string> openedURLs_;
  std::map<UIBackgroundTaskIdentifier, std::function<void()>> tasks_;
  UIBackgroundTaskIdentifier nextTask_ = 1;
  double backgroundTimeRemaining_ = 180;
  UIInterfaceOrientation orientation_ = UIInterfaceOrientationPortrait;
  bool statusBarHidden_ = false;
  UIStatusBarStyle statusBarStyle_ = UIStatusBarStyleDefault;
  UIApplicationState state_ = UIApplicationStateActive;
  long badge_ = 0;
  bool idleTimerDisabled_ = false;
};
