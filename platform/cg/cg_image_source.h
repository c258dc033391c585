#pragma once
// Image sources: encoded image data (PNG, JPEG, GIF) recognised by content,
// decoded on demand. The first image is decoded once and kept.
#include <memory>
#include <mutex>
#include <string>

#include "platform/cg/cg_image.h"
#include "platform/foundation/ns_any.h"

// Property keys of CGImageSourceCopyPropertiesAtIndex.
inline constexpr const char* kCGImagePropertyPixelWidth = "PixelWidth";
inline constexpr const char* kCGImagePropertyPixelHeight = "PixelHeight";
inline constexpr const char* kCGImagePropertyOrientation = "Orientation";  // 1..8
inline constexpr const char* kCGImagePropertyColorModel = "ColorModel";    // "RGB" or "Gray"
inline constexpr const char* kCGImagePropertyHasAlpha = "HasAlpha";

class CGImageSource {
 public:
  explicit CGImageSource(NSBytes data);
  // "public.png", "public.jpeg", "com.compuserve.gif", or "" when unknown.
  const std::string& type() const { return type_; }
  // The decoded first image (nullptr when the data does not decode) and
  // its orientation tag.
  CGImageRef image(int* orientation) const;

 private:
  NSBytes data_;
  std::string type_;
  mutable std::once_flag once_;
  mutable CGImageRef image_;
  mutable int orientation_ = 1;
};
using CGImageSourceRef = std::shared_ptr<const CGImageSource>;

// Nullptr for nil or empty data. Options are accepted and ignored.
CGImageSourceRef CGImageSourceCreateWithData(const NSAny& data, const NSAny& options = NSAny());
// Nullptr when the file cannot be read.
CGImageSourceRef CGImageSourceCreateWithURL(const std::string& path, const NSAny& options = NSAny());
// The type identifier, or "" when the data is of no known type.
std::string CGImageSourceGetType(const CGImageSourceRef& source);
// 1 for data of a known type (only first frames are read), else 0.
size_t CGImageSourceGetCount(const CGImageSourceRef& source);
// Nullptr (with a log line) for an index other than 0 or data that does
// not decode.
CGImageRef CGImageSourceCreateImageAtIndex(const CGImageSourceRef& source, size_t index,
                                           const NSAny& options = NSAny());
// Width, height, orientation, colour model and alpha of the image; nil
// when it does not decode.
NSAny CGImageSourceCopyPropertiesAtIndex(const CGImageSourceRef& source, size_t index, const NSAny& options = NSAny());
