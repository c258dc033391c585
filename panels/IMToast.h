#pragma once
// Short messages near the top of a view. A notification's object is the
// message text, or a dictionary with "message", "duration" (seconds,
// default 1) and "link"; a tap on a toast with a link runs the link block.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIGeometry.h"

class UIView;

class IMToast {
 public:
  IMToast() = delete;
  static void show(const NSNotification& note, const std::shared_ptr<UIView>& view,
                   std::function<void(const std::string& link)> linkBlock = nullptr);
  // Duration 0 shows for 6 seconds; the block runs when the toast is tapped.
  static void show(const std::string& message, const std::shared_ptr<UIView>& view, double duration,
                   std::function<void()> block);
  // Where a toast on `view` is centred.
  static CGPoint toastCenterInView(const std::shared_ptr<UIView>& view);
};
