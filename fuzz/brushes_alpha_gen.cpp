// Tip descriptions from stored presets ("alphaGen"): any JSON document read
// as a tip description makes a tip of the requested size in bounded time
// and never stops the program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "brushes/br_rand.h"
#include "brushes/brush_alpha_generate.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ImLogCapture* quiet = new ImLogCapture();  // keep bad-input log lines off the console
  quiet->clear();
  if (size < 1) return 0;
  // The first byte picks the tip side (0..63), the rest is the description.
  const unsigned n = data[0] % 64;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  NSAny doc = NSJSONSerialization::JSONObjectWithString(text);
  if (doc.isNil()) return 0;
  NSAny settings = doc.isDictionary() && doc["alphaGen"].isDictionary() ? doc["alphaGen"] : doc;
  br_rand_s rand{};
  br_rand_seed(&rand, static_cast<uint32_t>(size));
  uint8_t* tip = brush_alpha_generate(settings, n, &rand);
  if (!tip) std::abort();
  volatile unsigned sum = 0;
  for (size_t i = 0; i < static_cast<size_t>(n) * n; ++i) sum = sum + tip[i];  // every byte readable
  std::free(tip);
  return 0;
}
