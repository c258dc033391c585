#include "platform/foundation/ns_user_defaults.h"

#include "platform/base/im_log.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/foundation/ns_string.h"

namespace {

std::mutex g_standard_mutex;
std::shared_ptr<NSUserDefaults> g_standard;

}  // namespace

NSUserDefaults::NSUserDefaults(std::string path)
    : path_(std::move(path)), values_(NSAny::dictionary()), registered_(NSAny::dictionary()) {
  if (!NSFileManager::defaultManager()->fileExistsAtPath(path_)) return;
  NSAny stored = NSPropertyListSerialization::propertyListWithData(ns_data_with_contents_of_file(path_));
  if (stored.isDictionary()) {
    values_ = stored;
  } else {
    im_log("User defaults in %s are unreadable; starting empty", path_.c_str());
  }
}

std::shared_ptr<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
  std::lock_guard<std::mutex> lock(g_standard_mutex);
  if (!g_standard) {
    std::string file = NSBundle::mainBundle()->bundleIdentifier() + ".plist";
    g_standard = std::make_shared<NSUserDefaults>(NSString::stringByAppendingPathComponent(ns_preferences_directory(), file));
  }
  return g_standard;
}

void NSUserDefaults::resetStandardUserDefaults() {
  std::lock_guard<std::mutex> lock(g_standard_mutex);
  g_standard.reset();
}

void NSUserDefaults::registerDefaults(const NSAny& dictionary) {
  std::lock_guard<std::mutex> lock(mutex_);
  registered_.addEntriesFromDictionary(dictionary.mutableCopy());
}

NSAny NSUserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  NSAny v = values_[key];
  if (v.isNil()) v = registered_[key];
  return v.mutableCopy();
}

NSAny NSUserDefaults::stringForKey(const std::string& key) const {
  NSAny v = objectForKey(key);
  if (v.isString()) return v;
  if (v.isNumber()) return NSAny(v.stringValue());
  return {};
}

NSAny NSUserDefaults::arrayForKey(const std::string& key) const {
  NSAny v = objectForKey(key);
  return v.isArray() ? v : NSAny();
}

NSAny NSUserDefaults::dictionaryForKey(const std::string& key) const {
  NSAny v = objectForKey(key);
  return v.isDictionary() ? v : NSAny();
}

NSAny NSUserDefaults::dataForKey(const std::string& key) const {
  NSAny v = objectForKey(key);
  return v.isData() ? v : NSAny();
}

int64_t NSUserDefaults::integerForKey(const std::string& key) const { return objectForKey(key).integerValue(); }
float NSUserDefaults::floatForKey(const std::string& key) const { return objectForKey(key).floatValue(); }
double NSUserDefaults::doubleForKey(const std::string& key) const { return objectForKey(key).doubleValue(); }
bool NSUserDefaults::boolForKey(const std::string& key) const { return objectForKey(key).boolValue(); }

void NSUserDefaults::setObject(const NSAny& value, const std::string& key) {
  if (!value.isNil() && !NSPropertyListSerialization::propertyListIsValidForFormat(value, NSPropertyListBinaryFormat_v1_0)) {
    im_log("Refusing to store a value of kind %s in the user defaults under \"%s\"", value.kindName(), key.c_str());
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    NSAny old = values_[key];
    bool same = value.isNil() ? old.isNil() : (!old.isNil() && old.kind() == value.kind() && old.isEqual(value));
    if (same) return;
    values_.setObject(value.mutableCopy(), key);
    writeLocked();
  }
  std::shared_ptr<NSUserDefaults> self = weak_from_this().lock();
  NSNotificationCenter::defaultCenter()->postNotificationName(NSUserDefaultsDidChangeNotification,
                                                              self ? NSAny::object(self) : NSAny());
}

bool NSUserDefaults::writeLocked() {
  NSErrorPtr error;
  NSAny data = NSPropertyListSerialization::dataWithPropertyList(values_, NSPropertyListBinaryFormat_v1_0, 0, &error);
  std::string folder = NSString::stringByDeletingLastPathComponent(path_);
  if (!folder.empty()) NSFileManager::defaultManager()->createDirectoryAtPath(folder, true);
  if (data.isNil() || !ns_data_write_to_file(data, path_, true, &error)) {
    im_log("Cannot write user defaults to %s: %s", path_.c_str(), error ? error->localizedDescription().c_str() : "");
    return false;
  }
  return true;
}

bool NSUserDefaults::synchronize() {
  std::lock_guard<std::mutex> lock(mutex_);
  return writeLocked();
}

NSAny NSUserDefaults::dictionaryRepresentation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  NSAny all = registered_.mutableCopy();
  all.addEntriesFromDictionary(values_.mutableCopy());
  return all;
}
