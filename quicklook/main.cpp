// The document preview program: shows one document in the preview
// controller, headless, in a view of the given size, and writes what the
// view shows as a PNG of that many pixels.
//
//   inkmoor-quicklook DOCUMENT OUTPUT.png WIDTHxHEIGHT
//
// Exit status 0 once the PNG is written, also for a document that shows
// the logo; 2 for wrong arguments; 1 when the PNG cannot be written.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "documents/IMSketchFileWriter.h"
#include "documents/PreviewViewController.h"
#include "platform/base/im_thread.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewRenderer.h"

namespace {

// Views larger than this in either direction are refused.
constexpr long kLargestEdge = 16384;

std::optional<long> parseEdge(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const long edge = std::strtol(text.c_str(), nullptr, 10);
  return edge >= 1 && edge <= kLargestEdge ? std::optional<long>(edge) : std::nullopt;
}

// "WIDTHxHEIGHT" in points, each 1 .. kLargestEdge.
std::optional<CGSize> parseSize(const std::string& text) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  const auto width = parseEdge(text.substr(0, x));
  const auto height = parseEdge(text.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return CGSizeMake(CGFloat(*width), CGFloat(*height));
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<CGSize> size = argc == 4 ? parseSize(argv[3]) : std::nullopt;
  if (!size) {
    std::fprintf(stderr, "usage: %s DOCUMENT OUTPUT.png WIDTHxHEIGHT (1 to %ld points each)\n", argv[0], kLargestEdge);
    return 2;
  }
  im_set_main_thread();
  // The preview only reads; should anything write, it is one plain attempt.
  IMSketchFileWriter::setSingleAttemptWrites(true);
  auto preview = PreviewViewController::make();
  auto view = preview->view();
  view->setFrame(CGRectMake(0, 0, size->width, size->height));
  int completions = 0;
  NSErrorPtr failure;
  preview->preparePreviewOfFileAtURL(argv[1], [&](const NSErrorPtr& error) {
    ++completions;
    failure = error;
  });
  if (completions != 1 || failure) {
    std::fprintf(stderr, "%s: the preview of %s did not complete\n", argv[0], argv[1]);
    return 1;
  }
  view->layoutIfNeeded();
  if (!UIViewWritePNG(view, argv[2], 1)) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
