#include "brushes/settings/settings_file.h"

#include "platform/base/im_log.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_paths.h"
#include "util/json_file.h"

std::string settings_file_path(const std::string& name) {
  std::string folder = NSTemporaryDirectory();
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + "/" + name;
}

NSAny settings_plist_read(const std::string& name) {
  NSAny data = ns_data_with_contents_of_file(settings_file_path(name));
  if (data.isNil()) return NSAny();
  NSAny plist = NSPropertyListSerialization::propertyListWithData(data, NSPropertyListMutableContainersAndLeaves);
  return plist.isDictionary() ? plist : NSAny();
}

void settings_plist_write(const std::string& name, const NSAny& dict, NSPropertyListFormat format, bool logFailure) {
  NSErrorPtr error;
  NSAny data = NSPropertyListSerialization::dataWithPropertyList(dict, format, 0, &error);
  if (data.isNil()) {
    if (logFailure) im_log("%s", error ? error->description().c_str() : "");
    return;
  }
  ns_data_write_to_file(data, settings_file_path(name), true);
}

NSAny settings_json_read(const std::string& name) {
  NSAny json = json_load_file(settings_file_path(name));
  return json.isDictionary() ? json : NSAny();
}

void settings_json_read_known(const std::string& name, NSAny& values) {
  NSAny file = settings_json_read(name);
  if (!file) return;
  for (const std::string& key : values.allKeys()) {
    NSAny v = file[key];
    if (!v.isNil()) values.setObject(v, key);
  }
}

void settings_json_write(const std::string& name, const NSAny& dict) { json_save_file(settings_file_path(name), dict); }
