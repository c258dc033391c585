#include "desktop/IMDesktop.h"

#include <string>

#include "desktop/IMDesktopNotifications.h"
#include "panels/IMPanelHost.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIWindow.h"
#include "util/UIColorAdditions.h"

namespace {

constexpr CGFloat kToolbarHeight = 44;

std::shared_ptr<IMDesktop>& shared() {
  static std::shared_ptr<IMDesktop> desktop;
  return desktop;
}

bool is_pad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

UIEdgeInsets key_window_safe_area() {
  const auto window = UIApplication::sharedApplication()->keyWindow();
  return window ? window->safeAreaInsets() : UIEdgeInsets{0, 0, 0, 0};
}

// Unset, it is the registered "starring.png".
std::string theme_desktop() {
  const NSAny value = NSUserDefaults::standardUserDefaults()->stringForKey("theme-desktop");
  return value.isString() ? value.string() : std::string("starring.png");
}

}  // namespace

std::shared_ptr<IMDesktop> IMDesktop::sharedDesktop() {
  std::shared_ptr<IMDesktop>& desktop = shared();
  if (desktop) return desktop;
  desktop = std::make_shared<IMDesktop>();
  std::weak_ptr<IMDesktop> weak = desktop;
  IMPanelHost::desktopInsets() = [weak] {
    auto d = weak.lock();
    return d ? d->insets() : UIEdgeInsets{0, 0, 0, 0};
  };
  IMPanelHost::setDesktopInsets() = [weak](UIEdgeInsets insets) {
    if (auto d = weak.lock()) d->setInsets(insets);
  };
  IMPanelHost::desktopWidgetColor() = [weak] {
    auto d = weak.lock();
    return d ? d->widgetColor() : nullptr;
  };
  IMPanelHost::desktopActive() = [weak] {
    auto d = weak.lock();
    return d && d->active();
  };
  IMPanelHost::desktopBackground() = [weak] {
    auto d = weak.lock();
    return d ? d->background() : nullptr;
  };
  return desktop;
}

void IMDesktop::resetSharedDesktop() { shared().reset(); }

IMDesktop::IMDesktop() {
  const UIEdgeInsets safe = key_window_safe_area();
  if (is_pad()) {
    insets_ = UIEdgeInsets{kToolbarHeight, 0, safe.bottom, 0};
  } else {
    insets_ = safe;
    insets_.bottom += kToolbarHeight;
  }
}

void IMDesktop::setFullscreen(bool fullscreen) {
  fullscreen_ = fullscreen;
  const CGFloat h = fullscreen ? 0 : kToolbarHeight;
  if (is_pad()) {
    UIEdgeInsets insets = insets_;
    insets.top = h;
    setInsets(insets);
    return;
  }
  UIEdgeInsets insets = key_window_safe_area();
  insets.bottom += h;
  setInsets(insets);
}

void IMDesktop::setInsets(UIEdgeInsets insets) {
  insets_ = insets;
  NSNotificationCenter::defaultCenter()->postNotificationName(IMDesktopInsetsChangedNotification);
}

std::shared_ptr<UIColor> IMDesktop::background() const {
  const std::string theme = theme_desktop();
  if (!theme.empty() && theme[0] == '#') return colorWithCSSString(theme);
  return UIColor::colorWithPatternImage(UIImage::imageNamed(theme));
}

std::shared_ptr<UIColor> IMDesktop::widgetColor() const {
  const std::string theme = theme_desktop();
  return color_from_rgb_hex(theme == "circles.png" || theme == "fancy_deboss.png" ? 0x202020 : 0xB8B8B8);
}
