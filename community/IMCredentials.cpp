// Reads and writes of the keychain item are serialised by one lock, so two
// stores from two threads never lose each other's keys.
#include "community/IMCredentials.h"

#include <mutex>

#include "community/IMNetworkReply.h"
#include "platform/foundation/NSUbiquitousKeyValueStore.h"
#include "util/Keychain.h"

namespace {

// Held across a whole load, change and save. It is not recursive, so code that holds it must not
// call the public methods that lock it.
std::mutex g_credentials_mutex;

// The caller holds the lock. A missing item, or one that is no dictionary, reads as an empty
// dictionary, and the copy is mutable so that callers can edit it before saving.
NSAny loadItemLocked() {
  NSAny item = Keychain::load(IMCredentials::kKeychainService);
  return item.isDictionary() ? item.mutableCopy() : NSAny::dictionary();
}

}  // namespace

NSAny IMCredentials::keychainString(const std::string& key) {
  std::lock_guard lock(g_credentials_mutex);
  NSAny value = loadItemLocked()[key];
  return value.isString() ? value : NSAny();
}

void IMCredentials::setKeychainString(const std::string& key, const NSAny& value) {
  std::lock_guard lock(g_credentials_mutex);
  NSAny item = loadItemLocked();
  if (value.isString()) {
    item.setObject(value, key);
  } else {
    // Reached for any value that is not a string, not just nil.
    item.removeObjectForKey(key);
  }
  Keychain::save(kKeychainService, item);
}

void IMCredentials::addStoredCredentials(NSAny& fields) {
  NSAny item;
  {
    std::lock_guard lock(g_credentials_mutex);
    item = loadItemLocked();
  }
  auto cloud = NSUbiquitousKeyValueStore::defaultStore();
  // The pair comes from a single store: a keychain with only "user" is passed over, and its user
  // is not joined to a code from iCloud.
  if (item["user"].isString() && item["code"].isString()) {
    fields.setObject(item["user"], "user");
    fields.setObject(item["code"], "code");
    fields.setObject("keychain", "source");
  } else if (NSUbiquitousKeyValueStore::isAvailable() && cloud->stringForKey("user").isString() &&
             cloud->stringForKey("code").isString()) {
    fields.setObject(cloud->stringForKey("user"), "user");
    fields.setObject(cloud->stringForKey("code"), "code");
    fields.setObject("icloud", "source");
  }
  if (item["pushToken"].isString()) fields.setObject(item["pushToken"], "pushToken");
}

bool IMCredentials::storeIdentity(const NSAny& reply, bool mirror, const NSAny& appleId) {
  const auto pair = IMNetworkReply::identity(reply);
  if (!pair) return false;
  const NSAny user(pair->first), code(pair->second);
  {
    std::lock_guard lock(g_credentials_mutex);
    // Starts from the stored item so that "pushToken", and an "appleId" not given this time,
    // survive the save.
    NSAny item = loadItemLocked();
    item.setObject(user, "user");
    item.setObject(code, "code");
    if (appleId.isString()) item.setObject(appleId, "appleId");
    Keychain::save(kKeychainService, item);
  }
  // The keychain is written first and the lock released, so it is not held during the iCloud
  // calls.
  if (mirror && NSUbiquitousKeyValueStore::isAvailable()) {
    auto cloud = NSUbiquitousKeyValueStore::defaultStore();
    cloud->setObject(user, "user");
    cloud->setObject(code, "code");
    if (appleId.isString()) cloud->setObject(appleId, "appleId");
    cloud->synchronize();
  }
  return true;
}
