#pragma once
// The container look shared by every popover of the application's popover
// facility: the background image (stretched around its caps) or colour,
// the four arrow images, margins, corner radius, shadow and animation
// durations. Set once (by the theme) and read by each popover as it opens.
#include <memory>

#include "platform/uikit/UIGeometry.h"

class UIImage;
class UIColor;

struct UIPopoverContainerLook {
  std::shared_ptr<UIImage> backgroundImage;
  std::shared_ptr<UIColor> backgroundColor;
  std::shared_ptr<UIImage> arrowUpImage, arrowDownImage, arrowLeftImage, arrowRightImage;
  UIEdgeInsets contentMargins{0, 0, 0, 0};
  UIEdgeInsets backgroundMargins{0, 0, 0, 0};
  // Caps of the background image: the parts that do not stretch.
  UIEdgeInsets backgroundCaps{0, 0, 0, 0};
  CGFloat cornerRadius = 0;
  std::shared_ptr<UIColor> shadowColor;
  CGFloat shadowBlur = 0;
  CGSize shadowOffset{0, 0};
  CGFloat arrowMargin = 0;
  double presentationDuration = 0.1;
  double dismissalDuration = 0.1;
  UIEdgeInsets layoutMargins{10, 10, 10, 10};

  // The look new popovers take.
  static UIPopoverContainerLook& defaultLook();
};
