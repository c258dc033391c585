// The document preview over settings from outside: the bytes are a folder
// document's "settings.plist" beside a good thumbnail. The preview must
// complete exactly once without an error and lay out only finite frames,
// whatever the sizes, orientation and title say.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "documents/PreviewViewController.h"
#include "platform/base/im_thread.h"
#include "platform/cg/cg_image.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIView.h"

namespace {

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  if (!out) std::abort();
}

const NSBytes& thumbnail() {
  static const NSBytes jpeg = [] {
    std::vector<uint32_t> px(32 * 24, 0xFF3050A0u);
    return UIImageJPEGRepresentation(UIImage::imageWithCGImage(cg_image_from_native(std::move(px), 32, 24, true)), 0.8)
        .bytes();
  }();
  return jpeg;
}

bool finite(CGRect r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  im_set_main_thread();
  char folder[] = "/tmp/inkmoor-fuzz-preview-XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  writeFile(std::string(folder) + "/settings.plist", data, size);
  writeFile(std::string(folder) + "/thumbnail.jpg", thumbnail().data(), thumbnail().size());
  for (CGSize viewSize : {CGSizeMake(1200, 1200), CGSizeMake(120, 90)}) {
    auto preview = PreviewViewController::make();
    preview->view()->setFrame(CGRectMake(0, 0, viewSize.width, viewSize.height));
    int completions = 0;
    preview->preparePreviewOfFileAtURL(folder, [&](const NSErrorPtr& error) {
      if (error) std::abort();
      ++completions;
    });
    if (completions != 1) std::abort();
    preview->view()->layoutIfNeeded();
    for (const auto& v : preview->view()->subviews())
      if (!finite(v->frame())) std::abort();
  }
  std::filesystem::remove_all(folder);
  return 0;
}
