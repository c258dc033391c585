// Text layer data: any bytes read as a keyed archive of rich text (and, as
// text, as the base64 "RichText" of a stored dictionary) give a text or
// nothing; a text that was read archives and reads back equal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/im_assert.h"
#include "platform/cg/ns_keyed_archive_text.h"
#include "raster/IMLayerTextData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const NSBytes bytes(data, data + size);
  if (auto text = ns_keyed_unarchive_attributed_string(bytes)) {
    IMLayerTextData stored;
    stored.setText(text);
    IMLayerTextData back(stored.save());
    IM_ASSERT(back.text() != nullptr);
    IM_ASSERT(back.isEqual(stored));
  }
  const std::string asText(reinterpret_cast<const char*>(data), size);
  IMLayerTextData fromDictionary(NSAny::dictionary({{"RichText", NSAny(asText)}, {"Color", NSAny(asText)}}));
  (void)fromDictionary.save();
  return 0;
}
