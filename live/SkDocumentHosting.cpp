// Hosting a live session and the thumbnails that announce it. The session is
// announced only once the engine's server runs, then refreshed every 60 s on
// the main run loop; every continuation holds the document weakly, so
// nothing is sent once it has gone. The JPEG and Base64 work alone runs on a
// background queue.
#include <memory>

#include "community/IMNetwork.h"
#include "live/SaveContext.h"
#include "live/SkDocument.h"
#include "platform/base/im_log.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_color.h"
#include "platform/cg/cg_pixel_format.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_base64.h"
#include "platform/uikit/UIImage.h"
#include "sk/sk_canvas.h"
#include "sk/sk_image.h"
#include "sk/sk_net.h"
#include "sk/sk_state.h"
#include "sk/sk_value.h"

// Starts the engine's server and tells the web service about it, first with one announcement that
// brings back a room key, then with updates that carry that key. Both go through thumbnailText,
// which asks for a small canvas image, encodes it and hands the text to a continuation. The image
// travels from the engine's C callback through a heap-allocated request that the callback frees. A
// missing image becomes an empty string, so a session is still announced without a picture.
bool SkDocument::startHosting(uint16_t port) {
  sk_state_net_host(state_, port);
  if (!state_->net) return false;
  hostedPort_ = state_->net->port;
  const std::string ip = IMNetwork::ipAddress();
  im_log("Hosting on IP %s:%u", ip.c_str(), unsigned(hostedPort_));
  auto weak = weakSelf();
  thumbnailText([weak, ip](std::string text) {
    if (auto self = weak.lock()) self->announce(ip, self->hostedPort_, text);
  });
  sessionUpdateTimer_ = NSTimer::scheduledTimerWithTimeInterval(kUpdateInterval, true, [weak](NSTimer&) {
    if (auto self = weak.lock()) self->refresh();
  });
  return true;
}

void SkDocument::announce(const std::string& ip, uint16_t port, const std::string& thumbnail) {
  const NSAny params = NSAny::dictionary({{"user_id", NSAny(IMNetwork::currentUserId())},
                                          {"ip", ip},
                                          {"port", NSAny(uint32_t(port))},
                                          {"protocol", NSAny(kProtocolVersion)},
                                          {"flags", NSAny(0)},
                                          {"thumbnail", thumbnail}});
  auto weak = weakSelf();
  // The reply's room key identifies the session in later updates. A nil reply leaves the stored
  // key as it was, while a reply without a string key sets it to empty.
  IMNetwork::postTo(IMNetwork::urlStringWithPath("/api/v2/sk/new"), params, [weak](const NSAny& reply) {
    auto self = weak.lock();
    if (!self) return;
    if (reply.isNil()) {
      im_log("Error posting new session to servers");
      return;
    }
    const NSAny key = reply["room_key"];
    self->sessionRoomKey_ = key.isString() ? key.stringValue() : std::string();
    im_log("Goot room key: %s", self->sessionRoomKey_.c_str());
  });
}

void SkDocument::refresh() {
  // The client count is taken when the timer fires, but the room key, address and port are read
  // once the thumbnail is ready, so a key that arrives in between is still used.
  const uint32_t userCount = sk_state_get_client_count(state_);
  auto self = std::static_pointer_cast<SkDocument>(shared_from_this());
  thumbnailText([self, userCount](std::string text) {
    const NSAny params = NSAny::dictionary({{"room_key", self->sessionRoomKey_},
                                            {"ip", IMNetwork::ipAddress()},
                                            {"port", NSAny(uint32_t(self->hostedPort_))},
                                            {"flags", NSAny(0)},
                                            {"user_count", NSAny(userCount)},
                                            {"thumbnail", text}});
    IMNetwork::postTo(IMNetwork::urlStringWithPath("/api/v2/sk/update"), params, [](const NSAny&) {});
  });
}

// Each path calls next once: with empty text when there is no image or the encoding yields no
// data, otherwise with the Base64 text.
void SkDocument::thumbnailText(std::function<void(std::string text)> next) {
  thumbnail(kAnnouncedThumbnailSize, [next](std::shared_ptr<UIImage> image) {
    if (!image) {
      next(std::string());
      return;
    }
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [image, next] {
      const NSAny jpeg = UIImageJPEGRepresentation(image, kJpegQuality);
      std::string text = jpeg.isData() ? ns_base64_encode(jpeg.bytes()) : std::string();
      // Hops back to the main queue because the continuations read the document's fields and post
      // from there.
      dispatch_async(dispatch_get_main_queue(), [next, text = std::move(text)] {
        if (!text.empty()) im_log("Thumbnail: %zu bytes", text.size());
        next(text);
      });
    });
  });
}

uint32_t SkDocument::thumbnailLevel(uint32_t width, uint32_t height, int size) {
  const uint32_t s = size > 0 ? uint32_t(size) : 1;
  uint32_t level = 0;
  // Each level halves both sides until neither half exceeds the wanted size, or one side is down
  // to 1. For 2048 x 1536 and size 256 it goes to 1024 x 768, then 512 x 384, and stops at level 2
  // because 256 is not greater than 256.
  while ((width / 2 > s || height / 2 > s) && width > 1 && height > 1) {
    width /= 2;
    height /= 2;
    ++level;
  }
  return level;
}

void SkDocument::thumbnail(int size, ImageBlock completion) {
  sk_canvas_s* canvas = sk_state_get_canvas(state_);
  const uint32_t level = thumbnailLevel(sk_canvas_get_width(canvas), sk_canvas_get_height(canvas), size);
  // The C callback takes only a bare pointer, so the request is released into it here and
  // thumbnailReady deletes it. The request's shared pointer keeps the document, and with it the
  // canvas, alive meanwhile.
  auto* request = new ImageAsyncData{std::static_pointer_cast<SkDocument>(shared_from_this()), std::move(completion)};
  sk_canvas_get_thumbnail(canvas, level, &SkDocument::thumbnailReady, request);
}

namespace {

std::shared_ptr<UIImage> imageOfEngineImage(sk_image_s* image) {
  const uint32_t bpp = sk_format_bpp(sk_image_get_format(image));
  const uint32_t w = sk_image_get_width(image), h = sk_image_get_height(image);
  // The pixel buffer belongs to this function from here on and is freed on every return path,
  // including the refusal of formats that are not 4 bytes per pixel.
  std::unique_ptr<uint8_t[]> bits(sk_image_get_bits(image));
  if (!bits || bpp != 4) return nullptr;
  CGContextRef context = CGBitmapContextCreate(bits.get(), w, h, 8, size_t(w) * bpp, CGColorSpaceCreateDeviceRGB(),
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  if (!context) return nullptr;
  CGImageRef cg = CGBitmapContextCreateImage(context);
  return cg ? UIImage::imageWithCGImage(cg, 1) : nullptr;
}

}  // namespace

void SkDocument::thumbnailReady(void* user, sk_image_s* image) {
  // Takes the request back first, so it is freed even when there is no image or no completion.
  std::unique_ptr<ImageAsyncData> request(static_cast<ImageAsyncData*>(user));
  std::shared_ptr<UIImage> result = image ? imageOfEngineImage(image) : nullptr;
  if (request->completion) request->completion(std::move(result));
}
