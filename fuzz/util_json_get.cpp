// Typed getters over arbitrary JSON replies: every key of every dictionary
// found in the reply is read through every getter, which must never fail.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/ns_json.h"
#include "util/json_get.h"

namespace {

void read_all(const NSAny& dict, int depth) {
  if (depth > 64 || !dict.isDictionary()) return;
  for (const std::string& key : dict.allKeys()) {
    (void)json_get_string(dict, key, "d");
    (void)json_get_string(dict, key, nullptr);
    (void)json_get_bool(dict, key, true);
    (void)json_get_int(dict, key, -1);
    (void)json_get_uint64(dict, key, 7);
    (void)json_get_float(dict, key, 0.5f);
    const NSAny array = json_get_array(dict, key);
    for (const NSAny& item : array.arrayItems()) read_all(item, depth + 1);
    read_all(json_get_dictionary(dict, key), depth + 1);
  }
  (void)json_get_int(dict, "missing", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const NSAny root = NSJSONSerialization::JSONObjectWithString(text);
  read_all(root, 0);
  for (const NSAny& item : root.arrayItems()) read_all(item, 1);
  return 0;
}
