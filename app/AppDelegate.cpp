/*
 * Keeps the process's delegate, ties it to its window and supplies the settings a launch starts
 * from. The delegate is created on first use and kept by a static. Giving it a window also
 * redirects the panels' popover parent to that window, and the root controller is always read from
 * the window rather than stored separately. Default settings and network caches are static and
 * need no delegate.
 */
#include "app/AppDelegate.h"

#include "panels/IMPanelHost.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/net/NSHTTPCookieStorage.h"
#include "platform/net/NSURLCache.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

std::shared_ptr<AppDelegate> AppDelegate::shared() {
  // The initialiser runs once, even when first calls come from several threads, so the commands
  // are observed a single time.
  static auto delegate = [] {
    auto made = std::make_shared<AppDelegate>();
    observeCommands(made);
    return made;
  }();
  return delegate;
}

std::shared_ptr<UIViewController> AppDelegate::viewController() const {
  return window_ ? window_->rootViewController() : nullptr;
}

void AppDelegate::releaseWindow() {
  // The root is detached first, so a window that someone else still holds doesn't keep the root
  // controller alive.
  if (window_) window_->setRootViewController(nullptr);
  window_.reset();
  drawingScreen_.reset();
}

void AppDelegate::setWindow(std::shared_ptr<UIWindow> w) {
  window_ = std::move(w);
  std::weak_ptr<UIWindow> weak = window_;
  // The parent is worked out at each call, so subviews added later are found. The weak pointer
  // lets the window go, after which the hook returns null.
  IMPanelHost::popoverParentView() = [weak]() -> std::shared_ptr<UIView> {
    auto window = weak.lock();
    if (!window) return nullptr;
    if (!window->subviews().empty()) return window->subviews().front();
    return window;
  };
}

NSAny AppDelegate::registeredDefaults() {
  return NSAny::dictionary({
      {"auto_close_tools", true},
      {"enable_external", false},
      {"canvas_interpolation", "nearest"},
      {"canvas_rotation_value", "enabled"},
      {"external_screen_mode", "disabled"},
      {"restrict_community", false},
      {"shape_snapping", true},
      {"show_mirror_lines", true},
      {"show_touches", false},
      {"tap_hold_color_pick", true},
      {"turbo_mode", true},
      {"no_layer_limits", false},
      {"undo_persist", true},
      {"reset_autosave", false},
      {"miniLayers", true},
      {"newSketchPresets", NSAny::integer(1)},
      {"resizeConstrain", true},
      {"resizeFilter2", NSAny::integer(3)},
      {"stylus", "none"},
      {"use_force_touch", true},
      {"theme-primary", "#c30c2b"},
      {"theme-background", "#161616"},
      {"theme-desktop", "starring.png"},
      {"gesture-two", "undo"},
      {"gesture-three", "redo"},
      {"gesture-four", "both"},
      {"gesture-pinch", "none"},
      {"tap_hold_delay", 0.5f},
  });
}

void AppDelegate::registerDefaults() { NSUserDefaults::standardUserDefaults()->registerDefaults(registeredDefaults()); }

void AppDelegate::applyNetworkSettings() {
  NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookieAcceptPolicy(NSHTTPCookieAcceptPolicyAlways);
  // The sizes are in bytes: 8 << 20 is 8,388,608 for memory and 64 << 20 is 67,108,864 for disk.
  NSURLCache::setSharedURLCache(std::make_shared<NSURLCache>(8 << 20, 64 << 20, "nsurlcache"));
}
