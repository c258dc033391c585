#include "desktop/ReferenceFloater.h"

#include <algorithm>

#include "canvas/SketchView.h"
#include "colorlayers/ColorHelpers.h"
#include "colorlayers/ColorPanelViewController.h"
#include "colorlayers/ColorSwatchItem.h"
#include "colorlayers/ColorThief.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"

namespace {

// The picture in a white frame: cleared, white paper 10 pixels in, the
// picture 20 pixels in.
CGContextRef framed_picture(const std::shared_ptr<UIImage>& image) {
  const CGImageRef& source = image ? image->CGImage() : CGImageRef();
  const size_t w = source ? CGImageGetWidth(source) : 0, h = source ? CGImageGetHeight(source) : 0;
  const int frame = ReferenceFloater::kFrameMargin, paper = ReferenceFloater::kPaperMargin;
  auto context = CGBitmapContextCreate(nullptr, w + 2 * frame, h + 2 * frame, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                       kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  if (!context) return context;
  CGContextClearRect(context, CGRectMake(0, 0, CGFloat(w + 2 * frame), CGFloat(h + 2 * frame)));
  CGContextSetRGBFillColor(context, 1, 1, 1, 1);
  CGContextFillRect(context, CGRectMake(paper, paper, CGFloat(w + 2 * paper), CGFloat(h + 2 * paper)));
  if (source) CGContextDrawImage(context, CGRectMake(frame, frame, CGFloat(w), CGFloat(h)), source);
  return context;
}

}  // namespace

std::shared_ptr<ReferenceFloater> ReferenceFloater::make(const std::shared_ptr<UIImage>& image) {
  auto floater = std::make_shared<ReferenceFloater>(image);
  floater->observe();
  extractPalette(image);
  return floater;
}

ReferenceFloater::ReferenceFloater(const std::shared_ptr<UIImage>& image) : bitmap_(framed_picture(image)) {
  if (bitmap_) setImage(UIImage::imageWithCGImage(CGBitmapContextCreateImage(bitmap_)));
  setUserInteractionEnabled(true);
  setMultipleTouchEnabled(true);
  setExclusiveTouch(false);
}

ReferenceFloater::~ReferenceFloater() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void ReferenceFloater::observe() {
  auto center = NSNotificationCenter::defaultCenter();
  auto self = std::static_pointer_cast<ReferenceFloater>(sharedView());
  std::weak_ptr<ReferenceFloater> weak = self;
  center->addObserver(self, IMColorSampleNotification, NSAny(), [weak](const NSNotification&) {
    if (auto f = weak.lock()) f->colorPickingEnabled_ = true;
  });
  center->addObserver(self, IMColorSampleCapturedNotification, NSAny(), [weak](const NSNotification& note) {
    auto f = weak.lock();
    if (f && note.object().objectAs<ReferenceFloater>() != f) f->colorPickingEnabled_ = false;
  });
}

CGRect ReferenceFloater::nativeBounds() const {
  const CGFloat s = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad ? 0.5 : 0.25;
  if (!bitmap_) return CGRectZero;
  return CGRectMake(0, 0, s * CGFloat(CGBitmapContextGetWidth(bitmap_)), s * CGFloat(CGBitmapContextGetHeight(bitmap_)));
}

std::vector<std::shared_ptr<UIColor>> ReferenceFloater::sortedByHue(std::vector<std::shared_ptr<UIColor>> colors) {
  const auto hue = [](const std::shared_ptr<UIColor>& c) {
    float h = 0, s = 0, v = 0;
    color_to_hsv(*c, &h, &s, &v);
    return h;
  };
  std::stable_sort(colors.begin(), colors.end(), [&](const auto& a, const auto& b) { return hue(a) < hue(b); });
  return colors;
}

void ReferenceFloater::extractPalette(const std::shared_ptr<UIImage>& image) {
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [image] {
    auto colors = ColorThief::getPaletteColorsFrom(image, kPaletteColors, kPaletteQuality, kPaletteIgnoresWhite);
    if (colors) colors = sortedByHue(std::move(*colors));
    dispatch_async(dispatch_get_main_queue(), [colors = std::move(colors)]() mutable {
      ColorPanelViewController::setReferenceColors(std::move(colors));
    });
  });
}
