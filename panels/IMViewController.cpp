/*
 * Paints the theme's background when the view loads and again on each theme notification. The
 * callback holds the controller weakly, so it doesn't keep a closed screen alive and does nothing
 * afterwards.
 */
#include "panels/IMViewController.h"

#include "panels/IMStyle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIView.h"

void IMViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  std::weak_ptr<UIResponder> weak = weak_from_this();
  NSNotificationCenter::defaultCenter()->addObserver(
      sharedController(), IMAppThemeChangedNotification, NSAny(), [weak](const NSNotification&) {
        if (auto self = std::static_pointer_cast<IMViewController>(weak.lock())) self->onThemeChanged();
      });
  onThemeChanged();
}

void IMViewController::onThemeChanged() { view()->setBackgroundColor(IMStyle::color(kIMStyleBodyBg)); }
