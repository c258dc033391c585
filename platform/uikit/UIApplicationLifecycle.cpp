// What the system raises on the application object, in the platform's
// order: the delegate hears each event first, then the default
// notification centre. The state changes between them as on the platform
// (still active while resigning, already in the background when it has
// entered it, still in the background while about to enter the foreground).
#include "platform/base/im_log.h"
#include "platform/foundation/ns_cache.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewController.h"

void UIApplication::post(const char* name, const NSAny& userInfo) {
  auto self = std::static_pointer_cast<UIApplication>(shared_from_this());
  NSNotificationCenter::defaultCenter()->postNotificationName(name, NSAny::object(self), userInfo);
}

void UIApplication::becomeActive() {
  state_ = UIApplicationStateActive;
  if (auto d = delegate()) d->applicationDidBecomeActive(*this);
  post(UIApplicationDidBecomeActiveNotification);
}

void UIApplication::raiseLaunch(const NSAny& launchOptions, const std::function<void()>& whileInactive) {
  if (launched_) {
    im_log("UIApplication: the application has been launched already");
    return;
  }
  launched_ = true;
  state_ = UIApplicationStateInactive;
  bool handOver = true;
  if (auto d = delegate()) handOver = d->applicationDidFinishLaunchingWithOptions(*this, launchOptions);
  post(UIApplicationDidFinishLaunchingNotification, launchOptions);
  if (handOver) handOverLaunchItems(launchOptions);
  if (whileInactive) whileInactive();
  becomeActive();
}

void UIApplication::handOverLaunchItems(const NSAny& launchOptions) {
  if (auto url = launchOptions[UIApplicationLaunchOptionsURLKey].objectAs<NSURL>()) {
    NSAny options = NSAny::dictionary();
    const NSAny source = launchOptions[UIApplicationLaunchOptionsSourceApplicationKey];
    if (!source.isNil()) options.setObject(source, UIApplicationOpenURLOptionsSourceApplicationKey);
    openURLNow(url, options);
  }
  if (auto item = launchOptions[UIApplicationLaunchOptionsShortcutItemKey].objectAs<UIApplicationShortcutItem>()) {
    performShortcutNow(item);
  }
}

void UIApplication::raiseEnterBackground() {
  if (state_ == UIApplicationStateBackground) return;
  if (state_ == UIApplicationStateActive) {
    if (auto d = delegate()) d->applicationWillResignActive(*this);
    post(UIApplicationWillResignActiveNotification);
  }
  state_ = UIApplicationStateBackground;
  startExpiryTimer();
  if (auto d = delegate()) d->applicationDidEnterBackground(*this);
  post(UIApplicationDidEnterBackgroundNotification);
}

void UIApplication::raiseEnterForeground(const std::function<void()>& whileInactive) {
  if (state_ != UIApplicationStateBackground) {
    im_log("UIApplication: not in the background; nothing to bring to the foreground");
    return;
  }
  stopExpiryTimer();
  if (auto d = delegate()) d->applicationWillEnterForeground(*this);
  post(UIApplicationWillEnterForegroundNotification);
  state_ = UIApplicationStateInactive;
  if (whileInactive) whileInactive();
  becomeActive();
}

void UIApplication::raiseResignActive() {
  if (state_ != UIApplicationStateActive) return;
  if (auto d = delegate()) d->applicationWillResignActive(*this);
  post(UIApplicationWillResignActiveNotification);
  state_ = UIApplicationStateInactive;
}

void UIApplication::raiseBecomeActive() {
  if (state_ == UIApplicationStateInactive) becomeActive();
}

void UIApplication::raiseTerminate() {
  if (state_ != UIApplicationStateBackground) raiseEnterBackground();
  stopExpiryTimer();
  if (auto d = delegate()) d->applicationWillTerminate(*this);
  post(UIApplicationWillTerminateNotification);
}

void UIApplication::raiseMemoryWarning() {
  if (auto d = delegate()) d->applicationDidReceiveMemoryWarning(*this);
  post(UIApplicationDidReceiveMemoryWarningNotification);
  UIViewController::sendMemoryWarningToAll();
  NSCache::evictAllCaches();
}

void UIApplication::raiseStatusBarOrientationChange(UIInterfaceOrientation orientation, double duration) {
  const UIInterfaceOrientation old = orientation_;
  if (auto d = delegate()) d->applicationWillChangeStatusBarOrientation(*this, orientation, duration);
  post(UIApplicationWillChangeStatusBarOrientationNotification,
       NSAny::dictionary({{UIApplicationStatusBarOrientationUserInfoKey, NSAny::integer(orientation)}}));
  orientation_ = orientation;
  if (auto d = delegate()) d->applicationDidChangeStatusBarOrientation(*this, old);
  post(UIApplicationDidChangeStatusBarOrientationNotification,
       NSAny::dictionary({{UIApplicationStatusBarOrientationUserInfoKey, NSAny::integer(old)}}));
}

void UIApplication::openURLNow(const std::shared_ptr<NSURL>& url, const NSAny& options) {
  if (auto d = delegate()) d->applicationOpenURL(*this, url, options);
}

void UIApplication::performShortcutNow(const std::shared_ptr<UIApplicationShortcutItem>& item) {
  if (auto d = delegate()) d->applicationPerformActionForShortcutItem(*this, item, [](bool) {});
}

void UIApplication::raiseOpenURL(const std::shared_ptr<NSURL>& url, const NSAny& options) {
  if (!url) return;
  if (!launched_) {
    NSAny launchOptions = NSAny::dictionary({{UIApplicationLaunchOptionsURLKey, NSAny::object(url)}});
    const NSAny source = options[UIApplicationOpenURLOptionsSourceApplicationKey];
    if (!source.isNil()) launchOptions.setObject(source, UIApplicationLaunchOptionsSourceApplicationKey);
    raiseLaunch(launchOptions);
  } else if (state_ == UIApplicationStateBackground) {
    raiseEnterForeground([&] { openURLNow(url, options); });
  } else {
    openURLNow(url, options);
  }
}

void UIApplication::raiseShortcutItem(const std::shared_ptr<UIApplicationShortcutItem>& item) {
  if (!item) return;
  if (!launched_) {
    raiseLaunch(NSAny::dictionary({{UIApplicationLaunchOptionsShortcutItemKey, NSAny::object(item)}}));
  } else if (state_ == UIApplicationStateBackground) {
    raiseEnterForeground([&] { performShortcutNow(item); });
  } else {
    performShortcutNow(item);
  }
}

void UIApplication::deliverRemoteNotification(const NSAny& payload) {
  if (auto d = delegate()) d->applicationDidReceiveRemoteNotification(*this, payload);
}
