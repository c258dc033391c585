// Thumbnail requests: open the document with the reader, take its stored
// picture, check the size its header declares, decode, and reply with a
// context of the fitted size whose block draws the picture once into it.
#include "extensions/ThumbnailProvider.h"

#include <algorithm>

#include "documents/IMSketchFileReader.h"
#include "platform/base/im_log.h"
#include "platform/cg/cg_image_codec.h"
#include "platform/uikit/UIImage.h"

namespace {

std::shared_ptr<UIImage> storedThumbnail(const std::string& path) {
  auto reader = IMSketchFileReader::load(path);
  if (!reader) return nullptr;
  const NSData bytes = reader->readThumbnail();
  if (!bytes.isData() || bytes.bytes().empty()) return nullptr;
  uint32_t width = 0, height = 0;
  if (!cg_image_pixel_size(bytes.bytes().data(), bytes.bytes().size(), &width, &height)) return nullptr;
  if (uint64_t(width) * height > ThumbnailProvider::kMaxThumbnailPixels) return nullptr;
  return UIImage::imageWithData(bytes);
}

}  // namespace

void ThumbnailProvider::provideThumbnailForFileRequest(const QLFileThumbnailRequest& request,
                                                       CompletionHandler handler) {
  const std::string path = request.fileURL() ? request.fileURL()->path() : std::string();
  im_log("Generating thumbnail for %s", path.c_str());
  auto image = storedThumbnail(path);
  const CGSize imageSize = image ? image->size() : CGSizeZero;
  if (!(imageSize.width > 0 && imageSize.height > 0)) return handler(nullptr, nullptr);
  const CGSize maximum = request.maximumSize();
  const CGFloat scale = std::min<CGFloat>({maximum.width / imageSize.width, maximum.height / imageSize.height, 1});
  const CGSize size = CGSizeMake(imageSize.width * scale, imageSize.height * scale);
  handler(QLThumbnailReply::replyWithContextSize(size,
                                                 [image, size] {
                                                   image->drawInRect(CGRectMake(0, 0, size.width, size.height));
                                                   return true;
                                                 }),
          nullptr);
}
