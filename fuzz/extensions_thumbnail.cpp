// Fuzz target: a file handed to the thumbnail provider, as the file
// browser's host hands it over (any form: single file, gzip-wrapped, zip,
// or junk). The provider answers exactly once, and a thumbnail it draws is
// never larger than was asked.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "extensions/ThumbnailProvider.h"
#include "fuzz/scratch_file.h"
#include "documents/IMSketchFileReader.h"
#include "platform/base/im_thread.h"
#include "platform/uikit/QLThumbnailHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  im_set_main_thread();
  IMSketchFileReader::setInflateLimitForTesting(uint64_t(1) << 24);
  const std::string path = fuzz_scratch_file("inkmoor-fuzz-thumbnail", data, size);
  ThumbnailProvider provider;
  int answers = 0;
  provider.provideThumbnailForFileRequest(
      QLFileThumbnailRequest(NSURL::fileURLWithPath(path), CGSizeMake(64, 48)),
      [&answers](const std::shared_ptr<QLThumbnailReply>& reply, const NSErrorPtr& error) {
        ++answers;
        if (error) std::abort();
        if (reply && (reply->contextSize().width > 64 || reply->contextSize().height > 48)) std::abort();
      });
  if (answers != 1) std::abort();
  // And drawn by the host, as the program does.
  const CGImageRef image = ql_thumbnail_render(provider, QLFileThumbnailRequest(NSURL::fileURLWithPath(path),
                                                                               CGSizeMake(64, 48)), 1);
  if (image && (CGImageGetWidth(image) > 64 || CGImageGetHeight(image) > 48)) std::abort();
  unlink(path.c_str());
  return 0;
}
