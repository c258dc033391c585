#pragma once
// What the panels ask of the folders above them, filled in by those
// folders: the drawing desktop's kept-clear insets and whether it is the
// active screen, its background colour, the parent view of popovers, and
// the lookup of layout files by name (the community client's resource
// lookup). Unfilled answers are no insets, not active, no colour, no
// parent and no layout.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIGeometry.h"

class UIColor;
class UIView;

// Posted by the drawing desktop when its insets change.
inline constexpr const char* IMDesktopInsetsChangedNotification = "IMDesktopInsetsChangedNotification";
// Posted by the drawing desktop when its background (and widget tint) changes.
inline constexpr const char* IMDesktopBackgroundChangeNotification = "IMDesktopBackgroundChangeNotification";

struct IMPanelHost {
  static std::function<UIEdgeInsets()>& desktopInsets();
  // Stores new insets on the desktop (which announces them); unfilled, nothing.
  static std::function<void(UIEdgeInsets)>& setDesktopInsets();
  static std::function<bool()>& desktopActive();
  static std::function<std::shared_ptr<UIView>()>& popoverParentView();
  // The drawing desktop's background colour (nil before there is a desktop).
  static std::function<std::shared_ptr<UIColor>()>& desktopBackground();
  // The tint of the desktop's widgets (nil before there is a desktop).
  static std::function<std::shared_ptr<UIColor>()>& desktopWidgetColor();
  // The parsed JSON resource of that file name ("PanelStroke.json"), or nil.
  static std::function<NSAny(const std::string& name)>& resourceJson();
  // The text resource of that file name ("WebShare.html"), or nil.
  static std::function<NSAny(const std::string& name)>& resourceString();
};
