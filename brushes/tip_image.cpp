// Tips made from images: the image is drawn into a gray mask, dark meaning
// covered.
#include <cstdlib>
#include <cstring>

#include "brushes/tip.h"
#include "platform/base/im_assert.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "util/paths.h"

namespace {

// Every byte q becomes 255 - b (255 - q) / 256 with b = (int)(opacity * 256).
void apply_opacity(uint8_t* mask, size_t bytes, float opacity) {
  int b = static_cast<int>(opacity * 256);
  for (size_t i = 0; i < bytes; i++) {
    int q = 255 - b * (255 - mask[i]) / 256;
    mask[i] = static_cast<uint8_t>(q < 0 ? 0 : q > 255 ? 255 : q);
  }
}

}  // namespace

std::shared_ptr<UIImage> tip_image_load(const std::string& name) {
  if (name.empty()) return nullptr;
  if (auto image = UIImage::imageWithContentsOfFile(name)) return image;
  if (auto image = UIImage::imageWithContentsOfFile(bundle_path() + "/" + name)) return image;
  return UIImage::imageWithContentsOfFile(documents_directory_path() + "/" + name);
}

uint8_t* tip_mask_from_image(const std::shared_ptr<UIImage>& image, unsigned n, float opacity) {
  if (n == 0) return nullptr;
  size_t bytes = static_cast<size_t>(n) * n;
  auto* mask = static_cast<uint8_t*>(std::malloc(bytes));
  IM_ASSERT(mask != nullptr);
  std::memset(mask, 255, bytes);
  CGContextRef context = CGBitmapContextCreate(mask, n, n, 8, n, CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone);
  if (!context) {
    std::free(mask);
    return nullptr;
  }
  CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
  if (image) {
    UIGraphicsPushContext(context);
    CGContextTranslateCTM(context, 0, n);
    CGContextScaleCTM(context, 1, -1);
    image->drawInRect(CGRectMake(0, 0, n, n));
    UIGraphicsPopContext();
  }
  context.reset();
  if (opacity != 1) apply_opacity(mask, bytes, opacity);
  for (size_t i = 0; i < bytes; i++) mask[i] = static_cast<uint8_t>(255 - mask[i]);
  return mask;
}

uint8_t* tip_mask_from_file(unsigned n, const std::string& name, float opacity) {
  return tip_mask_from_image(tip_image_load(name), n, opacity);
}
