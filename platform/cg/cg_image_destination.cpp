// Image files written whole or not at all: encoded in memory, written to a
// neighbouring temporary name and renamed over the path.
#include "platform/cg/cg_image_destination.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/cg/cg_image_codec.h"

namespace {

bool destination_write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string part = path + ".part";
  std::FILE* file = std::fopen(part.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fclose(file) == 0 && ok;
  if (ok && std::rename(part.c_str(), path.c_str()) == 0) return true;
  std::remove(part.c_str());
  return false;
}

}  // namespace

CGImageDestinationRef CGImageDestinationCreateWithURL(const std::string& path, const std::string& type, size_t count) {
  if (count != 1 || (type != kUTTypeJPEG && type != kUTTypePNG)) return nullptr;
  auto destination = std::make_shared<CGImageDestination>();
  destination->path = path;
  destination->type = type;
  return destination;
}

void CGImageDestinationAddImage(const CGImageDestinationRef& destination, const CGImageRef& image,
                                CGImageDestinationProperties properties) {
  if (!destination) return;
  destination->image = image;
  destination->properties = std::move(properties);
}

bool CGImageDestinationFinalize(const CGImageDestinationRef& destination) {
  if (!destination || !destination->image) return false;
  const CGImageDestinationProperties& p = destination->properties;
  std::vector<uint8_t> bytes;
  bool encoded = false;
  if (destination->type == kUTTypeJPEG) {
    encoded = cg_jpeg_encode(destination->image, p.lossyCompressionQuality.value_or(0.75), bytes);
  } else {
    encoded = cg_png_encode_with(destination->image, CGPngOptions{p.hasAlpha.value_or(true), p.pngSoftware}, bytes);
  }
  return encoded && !bytes.empty() && destination_write_file(destination->path, bytes);
}
