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

struct IMPanelHost {
  static std::function<UIEdgeInsets()>& desktopInsets();
  static std::function<bool()>& desktopActive();
  static std::function<std::shared_ptr<UIView>()>& popoverParentView();
  // The drawing desktop's background colour (nil before there is a desktop).
  static std::function<std::shared_ptr<UIColor>()>& desktopBackground();
  // The parsed JSON resource of that file name ("PanelStroke.json"), or nil.
  static std::function<NSAny(const std::string& name)>& resourceJson();
  // The text resource of that file name ("WebShare.html"), or nil.
  static std::function<NSAny(const std::string& name)>& resourceString();
};
