#include "util/json_file.h"

#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_json.h"

namespace {

bool save(const std::string& path, const NSAny& object, NSJSONWritingOptions options) {
  const NSAny data = NSJSONSerialization::dataWithJSONObject(object, options);
  return data.isData() && ns_data_write_to_file(data, path, /*atomically=*/true);
}

}  // namespace

NSAny json_load_file(const std::string& path) {
  const NSAny data = ns_data_with_contents_of_file(path);
  if (!data.isData()) return NSAny();
  return NSJSONSerialization::JSONObjectWithData(data);
}

bool json_save_file(const std::string& path, const NSAny& object) { return save(path, object, 0); }

bool json_save_file_pretty(const std::string& path, const NSAny& object) {
  return save(path, object, NSJSONWritingPrettyPrinted | NSJSONWritingSortedKeys);
}
