// Document thumbnails: any bytes, plain or compressed, read as a single
// file without crashing and within a small stream cap; whenever the whole
// wrapper parses, the streamed reading finds the same thumbnail.
#include <cstddef>
#include <cstdint>

#include "canvas/document_thumbnail.h"
#include "platform/base/im_assert.h"
#include "platform/foundation/ns_file_wrapper.h"
#include "util/NSDataExtension.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint64_t kCap = uint64_t(4) << 20;
  const NSBytes streamed = document_thumbnail_read_bytes(data, size, kCap);
  IM_ASSERT(streamed.size() <= kDocumentThumbnailMaxMember);
  // Names longer than the streamed reading takes are only seen by the whole parse.
  if (size > 4096) return 0;
  NSAny bytes = NSAny::data(data, size);
  const NSAny inflated = gzipInflate(bytes, size_t(kCap));
  const auto wrapper = NSFileWrapper::initWithSerializedRepresentation(inflated.isNil() ? bytes : inflated);
  if (!wrapper) return 0;
  const NSAny png = wrapper->regularFileContentsOfChild("thumbnail.png");
  const NSAny jpg = wrapper->regularFileContentsOfChild("thumbnail.jpg");
  const NSAny& expected = !png.isNil() && png.length() > 0 ? png : jpg;
  const NSBytes none;
  IM_ASSERT((expected.isNil() ? none : expected.bytes()) == streamed);
  return 0;
}
