// Fuzz target: bytes as the image download cache receives them from the
// network or finds them in its disk folder, decoded the way it decodes
// them; a decoded image is drawn once into a small context.
#include <cstddef>
#include <cstdint>

#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto image = ImageDownloadCache::decodeImage(NSAny::data(data, size));
  if (image) {
    UIGraphicsBeginImageContext(CGSizeMake(8, 8));
    image->drawInRect(CGRectMake(0, 0, 8, 8));
    UIGraphicsEndImageContext();
  }
  return 0;
}
