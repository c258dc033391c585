/*
 * Turns a notification or a plain message into a themed toast on a view. The notification form
 * unpacks text, duration and link, then passes them to the message form, which replaces whatever
 * toast the view shows.
 */
#include "panels/IMToast.h"

#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIToastCenter.h"
#include "platform/uikit/UIView.h"
#include "util/json_get.h"

void IMToast::show(const NSNotification& note, const std::shared_ptr<UIView>& view,
                   std::function<void(const std::string&)> linkBlock) {
  const NSAny& object = note.object();
  std::string message, link;
  double duration = 1;
  if (object.isDictionary()) {
    message = json_get_string(object, "message", "");
    duration = json_get_float(object, "duration", 1);
    link = json_get_string(object, "link", "");
  } else if (object.isString()) {
    message = object.stringValue();
  } else {
    // Any other object, nil included, shows nothing.
    return;
  }
  // The link is captured by value, so a tap can still use it after the notification is gone.
  show(message, view, duration, [link, linkBlock] {
    if (!link.empty() && linkBlock) linkBlock(link);
  });
}

CGPoint IMToast::toastCenterInView(const std::shared_ptr<UIView>& view) {
  bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  bool desktop = IMPanelHost::desktopActive() && IMPanelHost::desktopActive()();
  // On a non-pad device with the desktop active the centre moves up from 72 to 28 points below the
  // safe area: with a top inset of 20, y is 48 instead of 92.
  CGFloat below = !pad && desktop ? 72 - 44 : 72;
  return {view->center().x, view->safeAreaInsets().top + below};
}

void IMToast::show(const std::string& message, const std::shared_ptr<UIView>& view, double duration,
                   std::function<void()> block) {
  if (!view) return;
  // A dictionary whose "duration" is 0 gets the 6 seconds too.
  if (duration == 0) duration = 6;
  UIToastCenter::setQueueEnabled(false);
  auto& style = UIToastCenter::sharedStyle();
  style.backgroundColor = IMStyle::color(kIMStyleBodyBg)->colorWithAlphaComponent(0.75);
  style.messageColor = IMStyle::color(kIMStyleTextColor);
  UIToastCenter::hideAllToasts(view);
  UIToastCenter::showToast(view, message, duration, toastCenterInView(view), "", nullptr, style,
                           [block](bool tapped) {
                             if (tapped && block) block();
                           });
}
