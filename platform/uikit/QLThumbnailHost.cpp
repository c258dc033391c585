// The thumbnail host: one request, one reply drawn at scale 1 into a fresh
// transparent context, written next to OUT and renamed over it, so a
// reader never sees half a PNG and a failed run leaves nothing behind.
#include "platform/uikit/QLThumbnailHost.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/base/im_log.h"
#include "platform/base/im_thread.h"
#include "platform/cg/cg_image_codec.h"
#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"

namespace {

std::optional<long> parseEdge(const char* text) {
  const std::string s = text;
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const long edge = std::strtol(s.c_str(), nullptr, 10);
  return edge >= 1 && edge <= kQLThumbnailLargestEdge ? std::optional<long>(edge) : std::nullopt;
}

// The reply's pixel size, or nothing when it is empty or exceeds what was
// asked (a point of rounding allowed).
std::optional<CGSize> contextPixels(CGSize reply, CGSize maximum) {
  if (!(reply.width > 0 && reply.height > 0)) return std::nullopt;
  if (reply.width > maximum.width + 1 || reply.height > maximum.height + 1) return std::nullopt;
  return CGSizeMake(std::max<CGFloat>(1, std::round(reply.width)), std::max<CGFloat>(1, std::round(reply.height)));
}

bool writePng(const CGImageRef& image, const std::string& out) {
  std::vector<uint8_t> png;
  if (!cg_png_encode(image, png)) return false;
  const std::string part = out + ".part-" + std::to_string(getpid());
  if (!ns_data_write_to_file(NSBytes(png.begin(), png.end()), part, false)) return false;
  std::error_code ec;
  std::filesystem::rename(part, out, ec);
  if (ec) std::filesystem::remove(part, ec);
  return !ec;
}

}  // namespace

CGImageRef ql_thumbnail_render(QLThumbnailProvider& provider, const QLFileThumbnailRequest& request,
                               double timeLimit) {
  struct Answer {
    bool given = false;
    std::shared_ptr<QLThumbnailReply> reply;
  };
  auto answer = std::make_shared<Answer>();
  provider.provideThumbnailForFileRequest(
      request, [answer](const std::shared_ptr<QLThumbnailReply>& reply, const NSErrorPtr&) {
        // Called from any thread; the first answer counts.
        dispatch_async(dispatch_get_main_queue(), [answer, reply] {
          if (answer->given) return im_log("thumbnail: the completion was called again; ignored");
          answer->given = true;
          answer->reply = reply;
        });
      });
  if (!im_run_loop_run_until([&] { return answer->given; }, timeLimit) || !answer->reply) return nullptr;
  const auto pixels = contextPixels(answer->reply->contextSize(), request.maximumSize());
  if (!pixels || !answer->reply->drawingBlock()) return nullptr;
  UIGraphicsBeginImageContextWithOptions(*pixels, false, 1);
  const bool drew = answer->reply->drawingBlock()();
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return drew && image ? image->CGImage() : nullptr;
}

int ql_thumbnail_main(int argc, char** argv,
                      const std::function<std::shared_ptr<QLThumbnailProvider>()>& makeProvider) {
  const auto width = argc == 5 ? parseEdge(argv[2]) : std::nullopt;
  const auto height = argc == 5 ? parseEdge(argv[3]) : std::nullopt;
  if (!width || !height || !*argv[1] || !*argv[4]) {
    std::fprintf(stderr, "usage: %s FILE MAXW MAXH OUT.png (1 to %ld points each)\n", argc ? argv[0] : "thumbnail",
                 kQLThumbnailLargestEdge);
    return 2;
  }
  im_set_main_thread();
  std::error_code ec;
  const auto file = std::filesystem::absolute(argv[1], ec);
  auto provider = makeProvider();
  const QLFileThumbnailRequest request(NSURL::fileURLWithPath(file.string()),
                                       CGSizeMake(CGFloat(*width), CGFloat(*height)));
  const CGImageRef image = ql_thumbnail_render(*provider, request);
  if (!image) return 0;
  if (!writePng(image, argv[4])) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[4]);
    return 1;
  }
  return 0;
}
