// Statistics blobs from documents: any bytes load without reading outside
// them, and what was loaded saves to a blob that loads back intact and
// saves to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "documents/stats/SketchStats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SketchStats stats;
  (void)stats.loadFromData(NSBytes(data, data + size));
  const NSBytes saved = stats.saveToData();
  SketchStats again;
  if (!again.loadFromData(saved)) std::abort();
  if (again.saveToData() != saved) std::abort();
  return 0;
}
