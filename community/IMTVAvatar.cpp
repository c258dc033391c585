// The avatar is held weakly by its load, and a reply counts only while the
// avatar still shows the address it was asked for.
#include "community/IMTVAvatar.h"

#include <cstdio>

#include "community/IMTVDataSource.h"
#include "platform/cg/cg_context.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIScreen.h"

std::string tv_avatar_load_url(const std::string& url, double scale) {
  static const std::string suffix = "=s50-c";
  // The length test comes first because the subtraction is unsigned: an address shorter than the
  // suffix would wrap round to a huge position.
  if (url.size() < suffix.size() || url.compare(url.size() - suffix.size(), suffix.size(), suffix) != 0) return url;
  char size[32];
  // The format prints no decimals, so scale 2 gives "=s100-c" and scale 1.5 gives "=s75-c".
  std::snprintf(size, sizeof size, "=s%0.0f-c", 50 * scale);
  return url.substr(0, url.size() - suffix.size()) + size;
}

IMTVAvatar::IMTVAvatar(CGRect frame) : UIView(frame) {
  setOpaque(false);
  setBackgroundColor(UIColor::clearColor());
}

std::shared_ptr<IMTVAvatar> IMTVAvatar::initWithFrame(CGRect frame) {
  auto avatar = std::make_shared<IMTVAvatar>(frame);
  // The first address is set here, not in the constructor, because the load needs a weak reference
  // and a shared owner exists only after make_shared.
  avatar->setImageUrl("");
  return avatar;
}

void IMTVAvatar::setImageUrl(const std::string& given) {
  const std::string url = given.empty() ? IMTVDataSource::defaultAvatarUrl() : given;
  // The default has already been filled in, so an empty address and the default address spelled
  // out count as the same.
  if (url == imageUrl_) return;
  // Recorded before the load starts, since the completion compares against it. The previous
  // picture stays in image_ until the new one arrives.
  imageUrl_ = url;
  auto cache = ImageDownloadCache::shared();
  if (!cache) return;
  std::weak_ptr<IMTVAvatar> weak = std::static_pointer_cast<IMTVAvatar>(sharedView());
  cache->loadImage(tv_avatar_load_url(url, UIScreen::mainScreen()->scale()),
                   [weak, url](const std::shared_ptr<UIImage>& image, ImageCacheType, const std::string&) {
                     auto avatar = weak.lock();
                     // The comparison uses the address as given, not the resized one sent to the
                     // cache. If B is set while A loads, A's picture is dropped.
                     if (!avatar || !image || avatar->imageUrl_ != url) return;
                     avatar->image_ = image;
                     avatar->setNeedsDisplay();
                   });
}

void IMTVAvatar::setBorderColor(std::shared_ptr<UIColor> color) {
  borderColor_ = std::move(color);
  setNeedsDisplay();
}

void IMTVAvatar::drawRect(CGRect) {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  // Leaves 5 points on each side for the shadow's blur: a 40-point view draws a 30-point square
  // from 5 to 35. The height follows the width.
  const auto s = static_cast<float>(bounds().size.width - 10);
  const CGRect square = CGRectMake(5, 5, s, s);
  CGMutablePathRef rounded = CGPathCreateMutable();
  CGPathAddRoundedRect(rounded, nullptr, square, 5, 5);
  CGContextSaveGState(c);
  CGContextSetShadowWithColor(c, CGSizeMake(0, 0), 5, CGColorCreateGenericRGB(0, 0, 0, 0.5));
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextAddPath(c, rounded);
  CGContextFillPath(c);
  CGContextRestoreGState(c);
  // The shadow went with the restored state, so the picture casts none. The clip gets its own save
  // and restore, or it would cut off the outer half of the border.
  CGContextSaveGState(c);
  CGContextAddPath(c, rounded);
  CGContextClip(c);
  if (image_) image_->drawInRect(square);
  CGContextRestoreGState(c);
  if (borderColor_) {
    CGContextSetStrokeColorWithColor(c, borderColor_->CGColor());
    // Filling and clipping each use up the current path, so it is added again for the stroke.
    CGContextAddPath(c, rounded);
    CGContextStrokePath(c);
  }
}
