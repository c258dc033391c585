#pragma once
// The iCloud key-value store: a small dictionary that follows the user's
// account. Here it is one JSON file in the container
// (Library/Preferences/iCloudKeyValueStore.json, mode 0600), and it is
// "available" only when switched on (off by default, as on a device signed
// out of iCloud): while off, every read gives nil and every write is
// dropped. Each change is written at once; `synchronize` re-reads nothing.
//
//   auto kvs = NSUbiquitousKeyValueStore::defaultStore();
//   if (NSUbiquitousKeyValueStore::isAvailable()) kvs->setString("7", "user");
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/ns_any.h"

class NSUbiquitousKeyValueStore {
 public:
  static std::shared_ptr<NSUbiquitousKeyValueStore> defaultStore();
  // The "available" switch: set by tests and settings, else
  // $INKMOOR_ICLOUD ("1" turns it on), else off.
  static bool isAvailable();
  static void setAvailable(bool available);
  // Back to the environment's choice.
  static void resetAvailable();

  // Nil when absent or unavailable.
  NSAny objectForKey(const std::string& key);
  // The value when it is a string, else nil.
  NSAny stringForKey(const std::string& key);
  void setObject(const NSAny& value, const std::string& key);
  void setString(const std::string& value, const std::string& key) { setObject(NSAny(value), key); }
  void removeObjectForKey(const std::string& key);
  // Whether the store could be written (false while unavailable).
  bool synchronize();
  // The whole store (an empty dictionary while unavailable).
  NSAny dictionaryRepresentation();

  // The file the store lives in.
  static std::string storePath();

 private:
  NSAny readLocked() const;
  bool writeLocked(const NSAny& dictionary) const;

  std::mutex mutex_;
};
