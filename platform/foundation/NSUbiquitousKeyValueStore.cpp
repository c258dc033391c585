// The store is read from its file on every use, so two processes (and a
// test that points the container elsewhere) always see the file as it is.
#include "platform/foundation/NSUbiquitousKeyValueStore.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_paths.h"

namespace {

std::mutex g_switch_mutex;
std::optional<bool> g_available;  // nothing: the environment decides

}  // namespace

std::shared_ptr<NSUbiquitousKeyValueStore> NSUbiquitousKeyValueStore::defaultStore() {
  static auto store = std::make_shared<NSUbiquitousKeyValueStore>();
  return store;
}

bool NSUbiquitousKeyValueStore::isAvailable() {
  {
    std::lock_guard lock(g_switch_mutex);
    if (g_available) return *g_available;
  }
  const char* env = std::getenv("INKMOOR_ICLOUD");
  return env && std::string(env) == "1";
}

void NSUbiquitousKeyValueStore::setAvailable(bool available) {
  std::lock_guard lock(g_switch_mutex);
  g_available = available;
}

void NSUbiquitousKeyValueStore::resetAvailable() {
  std::lock_guard lock(g_switch_mutex);
  g_available.reset();
}

std::string NSUbiquitousKeyValueStore::storePath() {
  return ns_preferences_directory() + "/iCloudKeyValueStore.json";
}

NSAny NSUbiquitousKeyValueStore::readLocked() const {
  const NSAny data = ns_data_with_contents_of_regular_file(storePath(), 1 << 20, false);
  NSAny dict = data.isData() && !data.bytes().empty() ? NSJSONSerialization::JSONObjectWithData(data) : NSAny();
  return dict.isDictionary() ? dict : NSAny::dictionary();
}

bool NSUbiquitousKeyValueStore::writeLocked(const NSAny& dictionary) const {
  const NSAny data = NSJSONSerialization::dataWithJSONObject(dictionary);
  if (!data.isData()) return false;
  NSFileManager::defaultManager()->createDirectoryAtPath(ns_preferences_directory(), true);
  return ns_data_write_private_file(data.bytes(), storePath());
}

NSAny NSUbiquitousKeyValueStore::objectForKey(const std::string& key) {
  if (!isAvailable()) return NSAny();
  std::lock_guard lock(mutex_);
  return readLocked()[key];
}

NSAny NSUbiquitousKeyValueStore::stringForKey(const std::string& key) {
  NSAny value = objectForKey(key);
  return value.isString() ? value : NSAny();
}

void NSUbiquitousKeyValueStore::setObject(const NSAny& value, const std::string& key) {
  if (value.isNil()) return removeObjectForKey(key);
  if (!isAvailable()) return;
  std::lock_guard lock(mutex_);
  NSAny dict = readLocked();
  dict.setObject(value, key);
  writeLocked(dict);
}

void NSUbiquitousKeyValueStore::removeObjectForKey(const std::string& key) {
  if (!isAvailable()) return;
  std::lock_guard lock(mutex_);
  NSAny dict = readLocked();
  if (dict[key].isNil()) return;
  dict.removeObjectForKey(key);
  writeLocked(dict);
}

bool NSUbiquitousKeyValueStore::synchronize() {
  if (!isAvailable()) return false;
  std::lock_guard lock(mutex_);
  return writeLocked(readLocked());
}

NSAny NSUbiquitousKeyValueStore::dictionaryRepresentation() {
  if (!isAvailable()) return NSAny::dictionary();
  std::lock_guard lock(mutex_);
  return readLocked();
}
