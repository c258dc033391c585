/*
 * Sets up two popovers through their UIPopoverContainerLook: one edits the look it already has and
 * takes its fill from the theme, the other assembles a whole look with fixed colours and hands it
 * over with setLook. The theme colour is read at construction, and nothing here updates it
 * afterwards.
 */
#include "panels/IMPopoverController.h"

#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIScreen.h"
#include "util/UIColorAdditions.h"

IMPopoverController::IMPopoverController(std::shared_ptr<UIViewController> content)
    : UIPopoverController(std::move(content)) {
  // Set before the pad check so that it applies on every device. An empty slot is skipped, since
  // calling it would throw.
  if (auto& parent = IMPanelHost::popoverParentView()) setParentView(parent());
  if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad) return;
  setPopoverLayoutMargins({0, 0, 0, 0});
  auto& l = look();
  l.contentMargins = {0, 0, 0, 0};
  l.backgroundMargins = {0, 0, 0, 0};
  l.backgroundImage = nullptr;
  l.backgroundColor = IMStyle::color(kIMStyleBodyBg)->colorWithAlphaComponent(0.85);
  l.cornerRadius = 4;
}

std::shared_ptr<UIImage> CustomPopoverController::flyoutArrowImage() {
  UIGraphicsBeginImageContextWithOptions({18, 14}, false, UIScreen::mainScreen()->scale());
  auto ctx = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(ctx, color_from_rgb_hex(0xfde9bd)->CGColor());
  // The tip is at (9, 0) and the base on y = 14; y grows downward in this context, so the triangle
  // points up.
  CGContextBeginPath(ctx);
  CGContextMoveToPoint(ctx, 0, 14);
  CGContextAddLineToPoint(ctx, 9, 0);
  CGContextAddLineToPoint(ctx, 18, 14);
  CGContextClosePath(ctx);
  CGContextFillPath(ctx);
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

CustomPopoverController::CustomPopoverController() : UIPopoverController(nullptr) {
  UIPopoverContainerLook l;
  l.arrowMargin = 0;
  l.backgroundCaps = {20, 20, 0, 0};
  l.cornerRadius = 4;
  l.backgroundImage = nullptr;
  l.backgroundColor = color_from_rgb_hex(0xfde9bd);
  l.shadowColor = UIColor::colorWithWhite(0, 0.8);
  l.shadowBlur = 4;
  l.backgroundMargins = {5, 5, 5, 5};
  // Filled with the same colour as the panel, so arrow and body read as one shape.
  l.arrowUpImage = flyoutArrowImage();
  l.contentMargins = {1, 1, 1, 1};
  l.layoutMargins = {20, 20, 20, 20};
  l.presentationDuration = 0.3;
  l.dismissalDuration = 0.2;
  setLook(l);
  setBackgroundColor(UIColor::clearColor());
}
