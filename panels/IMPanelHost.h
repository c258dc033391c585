#pragma once
// What the panels ask of the screens above them, filled in by those
// screens: the drawing desktop's kept-clear insets and whether it is the
// active screen, and the parent view of popovers. Unfilled answers are no
// insets, not active and no parent.
#include <functional>
#include <memory>

#include "platform/uikit/UIGeometry.h"

class UIView;

struct IMPanelHost {
  static std::function<UIEdgeInsets()>& desktopInsets();
  static std::function<bool()>& desktopActive();
  static std::function<std::shared_ptr<UIView>()>& popoverParentView();
};
