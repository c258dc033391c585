#pragma once
// The popover in which decks show their popups: over the application
// window's first subview (the window while it has none), so popups cover
// the whole screen. On a pad it keeps the theme's default look; elsewhere
// it is a flat "$body-bg" panel at 0.85 with corners of 4 and no margins.
#include "platform/uikit/UIPopoverController.h"

class IMPopoverController : public UIPopoverController {
 public:
  explicit IMPopoverController(std::shared_ptr<UIViewController> content);
};

// A popover with a fixed look (light yellow, shadowed, an upward flyout
// arrow); nothing in the application makes one yet.
class CustomPopoverController : public UIPopoverController {
 public:
  CustomPopoverController();
  // The stand-in for the flyout arrow resource: an upward triangle.
  static std::shared_ptr<UIImage> flyoutArrowImage();
};
