#pragma once
// Keeps one object per service name in the keychain: a generic-password
// item whose service and account are both the name, readable after the
// first unlock. Here the keychain is a store of item files in the
// container's Library/Keychain/ folder (mode 0700, items 0600); an item is
// replaced in one atomic step, so a failed save never loses the value saved
// before.
#include <string>

#include "platform/foundation/ns_any.h"

// Attribute keys and values of keychain queries and items.
inline constexpr const char* kSecClass = "class";
inline constexpr const char* kSecClassGenericPassword = "genericPassword";
inline constexpr const char* kSecAttrService = "service";
inline constexpr const char* kSecAttrAccount = "account";
inline constexpr const char* kSecAttrAccessible = "accessible";
inline constexpr const char* kSecAttrAccessibleAfterFirstUnlock = "afterFirstUnlock";
inline constexpr const char* kSecValueData = "data";
inline constexpr const char* kSecReturnData = "returnData";
inline constexpr const char* kSecMatchLimit = "matchLimit";
inline constexpr const char* kSecMatchLimitOne = "one";

class Keychain {
 public:
  // A new query: generic password, service and account both `service`,
  // accessible after the first unlock.
  static NSMutableDictionary getKeychainQuery(const std::string& service);
  // Archives `data` and stores it as the item of `service`, replacing any
  // earlier one. False when the object cannot be archived (a property-list
  // value: strings, numbers, data, dates, arrays and dictionaries of them)
  // or the store cannot be written; the earlier item is kept then.
  static bool save(const std::string& service, const NSAny& data);
  // The stored object, or nil when there is none. An item that cannot be
  // unarchived is logged as "Unarchive of <service> failed: <reason>" and
  // gives nil.
  static NSAny load(const std::string& service);
  // Removes the item; true when it is gone (or was never there).
  static bool deleteItem(const std::string& service);
};
