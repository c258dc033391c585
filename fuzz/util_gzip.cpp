// Gzip and zlib streams from documents and downloads: inflating arbitrary
// bytes gives data or nil (never more than the cap), and a stream we
// deflate inflates back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "util/NSDataExtension.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const NSData input = NSAny::data(data, size);
  (void)gzipInflate(input, kGzipInflateSmallMaxLength);
  const NSData packed = gzipDeflate(input);
  const NSData back = gzipInflate(packed);
  if (!(back.bytes() == input.bytes())) std::abort();
  return 0;
}
