#pragma once
// Images with a scale (pixels per point) and an orientation: how the
// stored pixels are turned for display.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cg/cg_context.h"
#include "platform/cg/cg_image.h"
#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_progress.h"
#include "platform/uikit/UIGeometry.h"

// How the middle of a resizable image fills a larger rectangle.
enum UIImageResizingMode { UIImageResizingModeTile = 0, UIImageResizingModeStretch = 1 };

enum UIImageOrientation {
  UIImageOrientationUp = 0,
  UIImageOrientationDown = 1,   // turned 180°
  UIImageOrientationLeft = 2,   // turned 90° counter-clockwise
  UIImageOrientationRight = 3,  // turned 90° clockwise
  UIImageOrientationUpMirrored = 4,
  UIImageOrientationDownMirrored = 5,
  UIImageOrientationLeftMirrored = 6,
  UIImageOrientationRightMirrored = 7,
};

class UIImage {
 public:
  // Nullptr for a null image.
  static std::shared_ptr<UIImage> imageWithCGImage(const CGImageRef& image, CGFloat scale = 1,
                                                   UIImageOrientation orientation = UIImageOrientationUp);
  // PNG, JPEG or GIF by content; a name ending in "@2x" or "@3x" (before
  // the extension) sets the scale; a JPEG's orientation tag sets the
  // orientation. Nullptr when the file is missing or does not decode.
  static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);
  // The image of that name in the main bundle: "<name>@<screen scale>x.png",
  // then "<name>.png", then the name as given (with its extension).
  // Nullptr when none exists or decodes.
  static std::shared_ptr<UIImage> imageNamed(const std::string& name);
  // Nullptr for nil, empty or undecodable data.
  static std::shared_ptr<UIImage> imageWithData(const NSAny& data, CGFloat scale = 1);
  // A black line symbol of 20 x 20 points at the screen's scale, for the
  // symbol names menus use ("trash", "folder", "eye", "plus.circle" …);
  // nullptr for a name this toolkit does not draw.
  static std::shared_ptr<UIImage> systemImageNamed(const std::string& name);

  UIImage(CGImageRef image, CGFloat scale, UIImageOrientation orientation);

  const CGImageRef& CGImage() const { return image_; }
  CGFloat scale() const { return scale_; }
  UIImageOrientation imageOrientation() const { return orientation_; }
  // The symbol's name for a system image ("" otherwise).
  const std::string& symbolName() const { return symbolName_; }
  // The image's shape filled with `color` (its alpha kept).
  std::shared_ptr<UIImage> imageWithTintColor(const std::shared_ptr<class UIColor>& color) const;
  // In points: pixels divided by the scale, width and height exchanged for
  // the left and right orientations.
  CGSize size() const;

  // A copy whose corners and edges (the cap insets, in points) keep their
  // size when it is drawn into a larger rectangle; only the middle grows.
  // The tile mode is drawn stretched as well.
  std::shared_ptr<UIImage> resizableImageWithCapInsets(UIEdgeInsets insets,
                                                       UIImageResizingMode mode = UIImageResizingModeTile) const;
  UIEdgeInsets capInsets() const { return capInsets_; }
  UIImageResizingMode resizingMode() const { return resizingMode_; }

  // Draws into the current context (y-down user space), turned by the
  // orientation, filling the rectangle.
  void drawInRect(CGRect rect) const;
  void drawInRect(CGRect rect, CGBlendMode blendMode, CGFloat alpha) const;
  void drawAtPoint(CGPoint point) const;

  // --- Item providers (drag, drop and paste) ---
  // Images are read from PNG, JPEG or GIF data and offered as PNG.
  static std::vector<std::string> readableTypeIdentifiersForItemProvider() {
    return {"public.png", "public.jpeg", "com.compuserve.gif", "public.image"};
  }
  static std::shared_ptr<UIImage> objectWithItemProviderData(const NSData& data, const std::string& type);
  static std::vector<std::string> writableTypeIdentifiersForItemProvider() { return {"public.png"}; }
  // Encodes the pixels as PNG and completes at once.
  std::shared_ptr<NSProgress> loadDataWithTypeIdentifier(
      const std::string& type, std::function<void(const NSData& data, const NSErrorPtr& error)> completion) const;

 private:
  CGImageRef image_;
  CGFloat scale_;
  UIImageOrientation orientation_;
  UIEdgeInsets capInsets_ = UIEdgeInsetsZero;
  UIImageResizingMode resizingMode_ = UIImageResizingModeTile;
  std::string symbolName_;
};

// JPEG data (quality 0..1) or PNG data of the image's pixels, as stored
// (the orientation is not applied); nil when encoding fails.
NSAny UIImageJPEGRepresentation(const std::shared_ptr<UIImage>& image, CGFloat quality);
NSAny UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image);
