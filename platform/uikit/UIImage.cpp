#include "platform/uikit/UIImage.h"

#include <cmath>
#include <filesystem>
#include <numbers>

#include "platform/cg/cg_current_context.h"
#include "platform/cg/cg_image_codec.h"
#include "platform/cg/cg_image_source.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIScreen.h"

namespace {

bool swapsAxes(UIImageOrientation o) {
  return o == UIImageOrientationLeft || o == UIImageOrientationRight || o == UIImageOrientationLeftMirrored ||
         o == UIImageOrientationRightMirrored;
}

// The file's orientation tag (1..8) as an image orientation.
UIImageOrientation fromExif(int tag) {
  switch (tag) {
    case 2:
      return UIImageOrientationUpMirrored;
    case 3:
      return UIImageOrientationDown;
    case 4:
      return UIImageOrientationDownMirrored;
    case 5:
      return UIImageOrientationLeftMirrored;
    case 6:
      return UIImageOrientationRight;
    case 7:
      return UIImageOrientationRightMirrored;
    case 8:
      return UIImageOrientationLeft;
    default:
      return UIImageOrientationUp;
  }
}

std::shared_ptr<UIImage> fromSource(const CGImageSourceRef& source, CGFloat scale) {
  CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0);
  if (!image) return nullptr;
  NSAny props = CGImageSourceCopyPropertiesAtIndex(source, 0);
  return UIImage::imageWithCGImage(image, scale, fromExif(props[kCGImagePropertyOrientation].intValue()));
}

// Maps the stored pixels, drawn upright in (0, 0, pixel box), onto a y-up
// box of the displayed size (w, h).
CGAffineTransform orientationTransform(UIImageOrientation o, CGFloat w, CGFloat h) {
  CGAffineTransform t = CGAffineTransformIdentity;
  switch (o) {
    case UIImageOrientationDown:
    case UIImageOrientationDownMirrored:
      t = CGAffineTransformRotate(CGAffineTransformTranslate(t, w, h), std::numbers::pi);
      break;
    case UIImageOrientationLeft:
    case UIImageOrientationLeftMirrored:
      t = CGAffineTransformRotate(CGAffineTransformTranslate(t, w, 0), std::numbers::pi / 2);
      break;
    case UIImageOrientationRight:
    case UIImageOrientationRightMirrored:
      t = CGAffineTransformRotate(CGAffineTransformTranslate(t, 0, h), -std::numbers::pi / 2);
      break;
    default:
      break;
  }
  switch (o) {
    case UIImageOrientationUpMirrored:
    case UIImageOrientationDownMirrored:
      t = CGAffineTransformScale(CGAffineTransformTranslate(t, w, 0), -1, 1);
      break;
    case UIImageOrientationLeftMirrored:
    case UIImageOrientationRightMirrored:
      t = CGAffineTransformScale(CGAffineTransformTranslate(t, h, 0), -1, 1);
      break;
    default:
      break;
  }
  return t;
}

}  // namespace

UIImage::UIImage(CGImageRef image, CGFloat scale, UIImageOrientation orientation)
    : image_(std::move(image)), scale_(scale > 0 ? scale : 1), orientation_(orientation) {}

std::shared_ptr<UIImage> UIImage::imageWithCGImage(const CGImageRef& image, CGFloat scale,
                                                   UIImageOrientation orientation) {
  if (!image) return nullptr;
  if (orientation < UIImageOrientationUp || orientation > UIImageOrientationRightMirrored)
    orientation = UIImageOrientationUp;
  return std::make_shared<UIImage>(image, scale, orientation);
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
  CGImageSourceRef source = CGImageSourceCreateWithURL(path);
  if (!source) return nullptr;
  std::string stem = std::filesystem::path(path).stem().string();
  CGFloat scale = 1;
  if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) scale = 2;
  if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) scale = 3;
  return fromSource(source, scale);
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& fileName) {
  // "icon.png" names the same images as "icon", the variants for the
  // screen's scale included.
  const bool png = fileName.size() > 4 && fileName.compare(fileName.size() - 4, 4, ".png") == 0;
  const std::string name = png ? fileName.substr(0, fileName.size() - 4) : fileName;
  if (name.empty()) return nullptr;
  auto bundle = NSBundle::mainBundle();
  int scale = static_cast<int>(std::lround(UIScreen::mainScreen()->scale()));
  std::string path;
  if (scale > 1) path = bundle->pathForResource(name + "@" + std::to_string(scale) + "x", "png");
  if (path.empty()) path = bundle->pathForResource(name, "png");
  if (path.empty()) path = bundle->pathForResource(fileName, "");
  return path.empty() ? nullptr : imageWithContentsOfFile(path);
}

std::shared_ptr<UIImage> UIImage::imageWithData(const NSAny& data, CGFloat scale) {
  CGImageSourceRef source = CGImageSourceCreateWithData(data);
  return source ? fromSource(source, scale) : nullptr;
}

// An empty image (no pixels, as a placeholder) measures zero.
CGSize UIImage::size() const {
  if (!image_) return CGSizeZero;
  CGFloat w = CGFloat(image_->width()) / scale_, h = CGFloat(image_->height()) / scale_;
  return swapsAxes(orientation_) ? CGSizeMake(h, w) : CGSizeMake(w, h);
}

void UIImage::drawInRect(CGRect rect) const {
  CGContextRef c = cg_current_context();
  if (!c || CGRectIsEmpty(rect)) return;
  rect = CGRectStandardize(rect);
  CGContextSaveGState(c);
  // The rectangle's top edge is at its minimum y (y-down); flip into a y-up
  // box of the rectangle's size.
  CGContextTranslateCTM(c, rect.origin.x, rect.origin.y + rect.size.height);
  CGContextScaleCTM(c, 1, -1);
  CGFloat w = rect.size.width, h = rect.size.height;
  CGContextConcatCTM(c, orientationTransform(orientation_, w, h));
  CGContextDrawImage(c, swapsAxes(orientation_) ? CGRectMake(0, 0, h, w) : CGRectMake(0, 0, w, h), image_);
  CGContextRestoreGState(c);
}

void UIImage::drawInRect(CGRect rect, CGBlendMode blendMode, CGFloat alpha) const {
  CGContextRef c = cg_current_context();
  if (!c) return;
  CGContextSaveGState(c);
  CGContextSetBlendMode(c, blendMode);
  CGContextSetAlpha(c, alpha);
  drawInRect(rect);
  CGContextRestoreGState(c);
}

void UIImage::drawAtPoint(CGPoint point) const {
  CGSize s = size();
  drawInRect(CGRectMake(point.x, point.y, s.width, s.height));
}

NSAny UIImageJPEGRepresentation(const std::shared_ptr<UIImage>& image, CGFloat quality) {
  std::vector<uint8_t> bytes;
  if (!image || !cg_jpeg_encode(image->CGImage(), quality, bytes)) return NSAny();
  return NSAny::data(std::move(bytes));
}

NSAny UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image) {
  std::vector<uint8_t> bytes;
  if (!image || !cg_png_encode(image->CGImage(), bytes)) return NSAny();
  return NSAny::data(std::move(bytes));
}

std::shared_ptr<UIImage> UIImage::resizableImageWithCapInsets(UIEdgeInsets insets, UIImageResizingMode mode) const {
  auto copy = std::make_shared<UIImage>(*this);
  copy->capInsets_ = insets;
  copy->resizingMode_ = mode;
  return copy;
}

std::shared_ptr<UIImage> UIImage::objectWithItemProviderData(const NSData& data, const std::string&) {
  return imageWithData(data);
}

std::shared_ptr<NSProgress> UIImage::loadDataWithTypeIdentifier(
    const std::string&, std::function<void(const NSData& data, const NSErrorPtr& error)> completion) const {
  auto progress = NSProgress::discreteProgressWithTotalUnitCount(1);
  std::vector<uint8_t> bytes;
  bool ok = cg_png_encode(image_, bytes);
  progress->setCompletedUnitCount(1);
  if (completion) {
    if (ok) completion(NSAny::data(std::move(bytes)), nullptr);
    else completion(NSAny(), NSError::errorWithDomain(NSCocoaErrorDomain, NSFileWriteUnknownError, "The image could not be encoded"));
  }
  return progress;
}
