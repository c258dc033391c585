// JSON reader: any bytes give a value or an error, never a crash; what is
// read writes back and reads again to an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ImLogCapture* quiet = new ImLogCapture();  // keep bad-input log lines off the console
  quiet->clear();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  NSAny v = NSJSONSerialization::JSONObjectWithString(text, NSJSONReadingFragmentsAllowed);
  if (v.isNil()) return 0;
  std::string written = NSJSONSerialization::stringWithJSONObject(v, NSJSONWritingFragmentsAllowed);
  NSAny again = NSJSONSerialization::JSONObjectWithString(written, NSJSONReadingFragmentsAllowed);
  if (!again.isEqual(v)) std::abort();
  return 0;
}
