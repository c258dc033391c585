// The picture is asked of the shared image download cache by address
// alone; the icon is held weakly, so a recycled or dropped icon ignores a
// late reply.
#include "community/IMTVIcon.h"

#include <cstdio>

#include "platform/cg/cg_context.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIScreen.h"

// Shows one remote picture at a time. setImageUrl forgets the old picture, hides the view and
// starts a load; the reply stores the new picture, asks for a redraw and raises the alpha, and
// drawRect paints what image_ holds by then. imageUrl_ ties the two halves together, as a reply
// counts only while its address is still the wanted one.
IMTVIcon::IMTVIcon(CGRect frame) : UIView(frame) {
  setOpaque(false);
  setBackgroundColor(UIColor::clearColor());
}

void IMTVIcon::setImageUrl(const std::string& url) {
  image_ = nullptr;
  imageUrl_ = url;
  char size[32];
  // At a screen scale of 2 the suffix is "=s120-c": 60 * 2 = 120, printed without decimals.
  std::snprintf(size, sizeof size, "=s%0.0f-c", double(kImageSide * UIScreen::mainScreen()->scale()));
  setAlpha(0);
  setNeedsDisplay();
  auto cache = ImageDownloadCache::shared();
  if (!cache || url.empty()) return;
  std::weak_ptr<IMTVIcon> weak = std::static_pointer_cast<IMTVIcon>(sharedView());
  cache->loadImage(url + size, [weak, url](const std::shared_ptr<UIImage>& image, ImageCacheType from,
                                           const std::string&) {
    auto icon = weak.lock();
    // A load that brings no image ends here too, leaving the icon at alpha 0.
    if (!icon || !image || icon->imageUrl_ != url) return;
    icon->image_ = image;
    icon->setNeedsDisplay();
    if (from == ImageCacheType::Memory) {
      icon->setAlpha(1);
    } else {
      UIView::animateWithDuration(0.25, [icon] { icon->setAlpha(1); });
    }
  });
}

void IMTVIcon::drawRect(CGRect) {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  // A 68-point width gives a margin of (68 - 60) / 2 = 4, used on both axes and as the shadow's
  // blur.
  const auto m = static_cast<float>((bounds().size.width - kImageSide) / 2);
  const CGRect square = CGRectMake(m, m, kImageSide, kImageSide);
  CGContextSaveGState(c);
  CGContextSetShadowWithColor(c, CGSizeMake(0, 0), m, CGColorCreateGenericRGB(0, 0, 0, 0.125));
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, square);
  CGContextRestoreGState(c);
  CGContextSaveGState(c);
  CGContextClipToRect(c, square);
  if (image_) {
    image_->drawInRect(square);
  } else {
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, square);
  }
  CGContextRestoreGState(c);
}
