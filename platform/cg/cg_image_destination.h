#pragma once
// An image file written from one image with the properties the caller
// asks for (JPEG quality, PNG with or without alpha and its "Software"
// text). Nothing reaches the path until `CGImageDestinationFinalize`,
// which writes beside it and renames, so a failed write leaves no file.
//
//   auto out = CGImageDestinationCreateWithURL(path, kUTTypePNG, 1);
//   CGImageDestinationAddImage(out, image, {.hasAlpha = false, .lossyCompressionQuality = {}, .pngSoftware = "Inkmoor"});
//   if (!CGImageDestinationFinalize(out)) ...   // nothing at `path`
#include <memory>
#include <optional>
#include <string>

#include "platform/cg/cg_image.h"

inline constexpr const char* kUTTypeJPEG = "public.jpeg";
inline constexpr const char* kUTTypePNG = "public.png";

struct CGImageDestinationProperties {
  std::optional<bool> hasAlpha;                  // PNG: absent keeps the image's alpha
  std::optional<double> lossyCompressionQuality;  // JPEG: 0..1, absent is 0.75
  std::string pngSoftware;                       // PNG "Software" text, none when empty
};

struct CGImageDestination {
  std::string path;
  std::string type;
  CGImageRef image;
  CGImageDestinationProperties properties;
};
using CGImageDestinationRef = std::shared_ptr<CGImageDestination>;

// nullptr for a type other than JPEG or PNG, or a count other than 1.
CGImageDestinationRef CGImageDestinationCreateWithURL(const std::string& path, const std::string& type, size_t count);
void CGImageDestinationAddImage(const CGImageDestinationRef& destination, const CGImageRef& image,
                                CGImageDestinationProperties properties);
// Encodes and writes the file; false (and no file) when there is no image,
// it cannot be encoded or the file cannot be written whole.
bool CGImageDestinationFinalize(const CGImageDestinationRef& destination);
