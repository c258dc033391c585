#pragma once
// What the panels ask of the screens above them, filled in by those
// screens: the drawing desktop's kept-clear insets and whether it is the
// active screen. Unfilled answers are no insets and not active.
#include <functional>

#include "platform/uikit/UIGeometry.h"

struct IMPanelHost {
  static std::function<UIEdgeInsets()>& desktopInsets();
  static std::function<bool()>& desktopActive();
};
