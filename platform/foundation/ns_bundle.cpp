#include "platform/foundation/ns_bundle.h"

#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_strings_file.h"

#ifndef INKMOOR_RESOURCES_DIR
#define INKMOOR_RESOURCES_DIR "resources"
#endif

namespace {

std::mutex g_main_mutex;
std::shared_ptr<NSBundle> g_main;

NSAny default_info() {
  return NSAny::dictionary({{"CFBundleIdentifier", "com.inkmoor.Inkmoor"},
                            {"CFBundleName", "Inkmoor"},
                            {"CFBundleShortVersionString", "1.0"},
                            {"CFBundleVersion", "1"}});
}

bool is_file(const std::string& path) {
  bool isDir = false;
  return NSFileManager::defaultManager()->fileExistsAtPath(path, &isDir) && !isDir;
}

}  // namespace

NSBundle::NSBundle(std::string path) : path_(std::move(path)) {}

std::shared_ptr<NSBundle> NSBundle::mainBundle() {
  std::lock_guard<std::mutex> lock(g_main_mutex);
  if (!g_main) g_main = std::make_shared<NSBundle>(INKMOOR_RESOURCES_DIR);
  return g_main;
}

void NSBundle::setMainBundlePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_main_mutex);
  g_main = std::make_shared<NSBundle>(path.empty() ? std::string(INKMOOR_RESOURCES_DIR) : path);
}

NSAny NSBundle::infoDictionary() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (info_.isNil()) {
    info_ = default_info();
    std::string file = NSString::stringByAppendingPathComponent(path_, "Info.plist");
    if (is_file(file)) {
      NSAny read = NSPropertyListSerialization::propertyListWithData(ns_data_with_contents_of_file(file));
      if (read.isDictionary()) info_.addEntriesFromDictionary(read);
    }
  }
  return info_;
}

NSAny NSBundle::objectForInfoDictionaryKey(const std::string& key) const { return infoDictionary()[key]; }

std::string NSBundle::bundleIdentifier() const { return objectForInfoDictionaryKey("CFBundleIdentifier").stringValue(); }

std::string NSBundle::pathForResource(const std::string& name, const std::string& type) const {
  return pathForResource(name, type, "");
}

std::string NSBundle::pathForResource(const std::string& name, const std::string& type,
                                      const std::string& directory) const {
  if (name.empty()) return "";
  std::string folder = directory.empty() ? path_ : NSString::stringByAppendingPathComponent(path_, directory);
  std::string file = type.empty() ? name : NSString::stringByAppendingPathExtension(name, type);
  std::string path = NSString::stringByAppendingPathComponent(folder, file);
  return is_file(path) ? path : "";
}

std::vector<std::string> NSBundle::pathsForResourcesOfType(const std::string& type,
                                                           const std::string& directory) const {
  std::string folder = directory.empty() ? path_ : NSString::stringByAppendingPathComponent(path_, directory);
  std::vector<std::string> paths;
  for (const auto& name : NSFileManager::defaultManager()->contentsOfDirectoryAtPath(folder)) {
    if (!type.empty() && NSString::pathExtension(name) != type) continue;
    std::string path = NSString::stringByAppendingPathComponent(folder, name);
    if (is_file(path)) paths.push_back(path);
  }
  return paths;
}

NSAny NSBundle::table(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = tables_.find(name);
  if (it != tables_.end()) return it->second;
  NSAny merged = NSAny::dictionary();
  for (const char* lproj : {"Base.lproj", "en.lproj"}) {  // later ones win
    std::string file = NSString::stringByAppendingPathComponent(
        NSString::stringByAppendingPathComponent(path_, lproj), name + ".strings");
    if (!is_file(file)) continue;
    NSAny entries = ns_strings_table_parse(ns_data_with_contents_of_file(file).bytes());
    if (entries.isDictionary()) merged.addEntriesFromDictionary(entries);
  }
  tables_[name] = merged;
  return merged;
}

std::string NSBundle::localizedStringForKey(const std::string& key, const std::string& value,
                                            const std::string& tableName) const {
  NSAny entry = table(tableName.empty() ? "Localizable" : tableName)[key];
  if (entry.isString()) return entry.string();
  return value.empty() ? key : value;
}
