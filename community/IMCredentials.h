#pragma once
// The device's community identity as it is stored: the keychain strings
// "user", "code", "pushToken" and "appleId" (one keychain item, so a user
// and its code are always replaced together), mirrored to the iCloud
// key-value store when the service says so and the store is available.
#include <string>

#include "platform/foundation/ns_any.h"

class IMCredentials {
 public:
  // The keychain item that holds the four strings.
  static constexpr const char* kKeychainService = "community";

  // The string stored under `key`, or nil.
  static NSAny keychainString(const std::string& key);
  // Stores a string; nil removes the key.
  static void setKeychainString(const std::string& key, const NSAny& value);

  // Adds the stored credentials to a request's fields: "user", "code" and
  // "source" "keychain" when the keychain holds both, else "icloud" when
  // the available iCloud store holds both, else none; and "pushToken" when
  // the keychain holds one.
  static void addStoredCredentials(NSAny& fields);

  // Keeps the identity a reply hands out: its "user" and "code" (strings,
  // or numbers as their text) replace the stored pair only when both are
  // present, so a short reply never loses the identity; `appleId` (when
  // not nil) is stored with them. When `mirror`, and the iCloud store is
  // available, the same go there too. True when the pair was stored.
  static bool storeIdentity(const NSAny& reply, bool mirror, const NSAny& appleId = NSAny());
};
