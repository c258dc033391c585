#include "util/Keychain.h"

#include <sys/stat.h>

#include <cstdio>
#include <mutex>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_property_list.h"

namespace {

// One process-wide store; items are read and replaced under this lock.
std::mutex g_store_mutex;

std::string store_directory() { return NSHomeDirectory() + "/Library/Keychain"; }

// One file per service, named by the hexadecimal bytes of the service name
// so that any name makes a safe file name.
std::string item_path(const NSDictionary& query) {
  const std::string service = query[kSecAttrService].string();
  std::string name;
  char hex[3];
  for (unsigned char c : service) {
    std::snprintf(hex, sizeof hex, "%02x", c);
    name += hex;
  }
  return store_directory() + "/" + (name.empty() ? "-" : name) + ".item";
}

// Writes the item (the query's attributes plus the data) in one atomic step.
bool store_put(const NSDictionary& query, const NSAny& archive) {
  NSAny item = query.mutableCopy();
  item.setObject(archive, kSecValueData);
  const NSAny bytes = NSPropertyListSerialization::dataWithPropertyList(item, NSPropertyListBinaryFormat_v1_0);
  if (!bytes.isData()) return false;
  const auto fm = NSFileManager::defaultManager();
  if (!fm->createDirectoryAtPath(store_directory(), true)) return false;
  ::chmod(store_directory().c_str(), 0700);
  return ns_data_write_private_file(bytes.bytes(), item_path(query));
}

// The stored item of the query: nil when there is none, NSNull when the
// file is there but does not hold an item of this query.
NSAny store_get(const NSDictionary& query) {
  const std::string path = item_path(query);
  if (!NSFileManager::defaultManager()->fileExistsAtPath(path)) return NSAny();
  const NSAny item = NSPropertyListSerialization::propertyListWithData(ns_data_with_contents_of_file(path));
  for (const char* key : {kSecClass, kSecAttrService, kSecAttrAccount})
    if (!item[key].isEqual(query[key])) return NSAny::null();
  return item;
}

}  // namespace

NSMutableDictionary Keychain::getKeychainQuery(const std::string& service) {
  return NSAny::dictionary({
      {kSecClass, kSecClassGenericPassword},
      {kSecAttrService, service},
      {kSecAttrAccount, service},
      {kSecAttrAccessible, kSecAttrAccessibleAfterFirstUnlock},
  });
}

bool Keychain::save(const std::string& service, const NSAny& data) {
  NSErrorPtr error;
  const NSAny archive = NSPropertyListSerialization::dataWithPropertyList(
      NSAny::dictionary({{"root", data}}), NSPropertyListBinaryFormat_v1_0, 0, &error);
  if (!archive.isData()) return false;
  std::lock_guard<std::mutex> lock(g_store_mutex);
  return store_put(getKeychainQuery(service), archive);
}

NSAny Keychain::load(const std::string& service) {
  NSAny query = getKeychainQuery(service);
  query.setObject(true, kSecReturnData);
  query.setObject(kSecMatchLimitOne, kSecMatchLimit);
  NSAny item;
  {
    std::lock_guard<std::mutex> lock(g_store_mutex);
    item = store_get(query);
  }
  if (item.isNil()) return NSAny();
  NSErrorPtr error;
  const NSAny archive = NSPropertyListSerialization::propertyListWithData(item[kSecValueData], 0, nullptr, &error);
  if (!archive.isDictionary() || archive["root"].isNil()) {
    const std::string reason = error ? error->localizedDescription() : "not an archive";
    im_log("Unarchive of %s failed: %s", service.c_str(), reason.c_str());
    return NSAny();
  }
  return archive["root"];
}

bool Keychain::deleteItem(const std::string& service) {
  std::lock_guard<std::mutex> lock(g_store_mutex);
  const std::string path = item_path(getKeychainQuery(service));
  const auto fm = NSFileManager::defaultManager();
  return !fm->fileExistsAtPath(path) || fm->removeItemAtPath(path);
}
