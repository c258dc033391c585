// Push notifications: registration (the device token goes to the
// community service), payloads that arrive while the application is
// active (a toast over the drawing screen) and those the user opens (the
// community page they name). A payload is outside data: only the expected
// kinds of value are used.
#include <cstdio>

#include "app/AppDelegate.h"
#include "community/IMNetwork.h"
#include "community/IMNetworkRequest.h"
#include "canvas/SketchView.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_format.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIApplication.h"
#include "platform/usernotifications/UNNotification.h"

// A numeric "sketch" wins over "url": {"sketch": 42, "url": "x"} gives the community address for
// /sketch/42. A "sketch" sent as the text "42" is not a number, so "url" is tried next. If that is
// not a string either, the result is nil.
NSAny AppDelegate::pushPageUrl(const NSAny& payload) {
  const NSAny sketch = payload["sketch"];
  if (sketch.isNumber())
    return NSAny::string(
        IMNetwork::urlStringWithPath(ns_format("/sketch/%llu", (unsigned long long)sketch.unsignedLongLongValue())));
  const NSAny url = payload["url"];
  return url.isString() ? url : NSAny();
}

// Opens the page when the user has acted on the notification, and otherwise only announces it.
// `perform` is true for a tapped notification; the older callback passes false and relies on the
// state, which is inactive while a tap is bringing the application forward.
void AppDelegate::handlePushNotification(const NSAny& payload, bool perform) {
  const NSAny url = pushPageUrl(payload);
  auto app = UIApplication::sharedApplication();
  if (perform || app->applicationState() == UIApplicationStateInactive) {
    openCommunityPage(url);
    return;
  }
  const NSAny alert = payload["aps"]["alert"];
  // Apple's payload format also allows "alert" to be a dictionary; such a message shows no toast.
  if (!alert.isString()) return;
  // "link" is present in each toast, holding a null value when the payload names no page, so
  // observers can look it up without first testing for the key.
  NSNotificationCenter::defaultCenter()->postNotificationName(
      IMAppDesktopNotification, NSAny::dictionary({{"message", alert},
                                                   {"duration", NSAny(6.0f)},
                                                   {"link", url.isString() ? url : NSAny::null()}}));
}

// Writes two lower-case digits per byte, in order: the bytes 0x0a 0xff become "0aff". An empty
// token gives an empty string.
std::string AppDelegate::deviceTokenHex(const NSAny& token) {
  std::string hex;
  for (uint8_t byte : token.bytes()) {
    // Room for two digits and the terminating zero. The 02 in the format keeps the leading zero;
    // without it 0x0a would shrink to one digit and the byte boundaries would be lost.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return hex;
}

void AppDelegate::applicationDidReceiveRemoteNotification(UIApplication&, const NSAny& userInfo) {
  // Sorted keys make the same payload print the same line each time.
  const NSAny json = NSJSONSerialization::dataWithJSONObject(userInfo, NSJSONWritingSortedKeys);
  const auto& bytes = json.bytes();
  // The JSON bytes carry no terminating zero, so their length is passed as the precision.
  std::printf("Push payload: %.*s\n", static_cast<int>(bytes.size()), reinterpret_cast<const char*>(bytes.data()));
  std::fflush(stdout);
  handlePushNotification(userInfo, false);
}

// Second step of registration: once the user's notification settings are known, a device token is
// requested, and it arrives in the callback below.
void AppDelegate::applicationDidRegisterUserNotificationSettings(UIApplication& app,
                                                                 const std::shared_ptr<UIUserNotificationSettings>&) {
  app.registerForRemoteNotifications();
}

void AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication&, const NSAny& token) {
  IMNetworkRequest::setPushToken(deviceTokenHex(token));
}

void AppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication&,
                                                                              const NSErrorPtr& error) {
  im_log("Failed to register for notifications: %s", error ? error->description().c_str() : "(null)");
}

void AppDelegate::userNotificationCenterWillPresentNotification(
    UNUserNotificationCenter&, const std::shared_ptr<UNNotification>&,
    std::function<void(UNNotificationPresentationOptions)> completion) {
  // In the foreground the system shows only what is passed here, so these options let the
  // notification appear as it would outside the application.
  completion(UNNotificationPresentationOptionBadge | UNNotificationPresentationOptionSound |
             UNNotificationPresentationOptionAlert);
}

void AppDelegate::userNotificationCenterDidReceiveNotificationResponse(
    UNUserNotificationCenter&, const std::shared_ptr<UNNotificationResponse>& response,
    std::function<void()> completion) {
  // The default action is a tap on the notification itself. Dismissing it or choosing another
  // action opens nothing.
  if (response && response->actionIdentifier() == UNNotificationDefaultActionIdentifier) {
    const NSAny payload = response->notification()->request()->content()->userInfo();
    if (payload.isDictionary()) handlePushNotification(payload, true);
  }
  // Runs whether or not a page was opened, as the system waits for this call to know the response
  // has been handled.
  completion();
}
