#pragma once
// NSUserDefaults: the application's settings, persisted as a binary
// property list "<bundle identifier>.plist" in Library/Preferences/ of the
// container folder.
//
//   auto defaults = NSUserDefaults::standardUserDefaults();
//   defaults->registerDefaults(NSAny::dictionary({{"shape_snapping", true}}));
//   bool snap = defaults->boolForKey("shape_snapping");     // registered value until set
//   defaults->setObject(NSAny::array({...}), "recent_colors");
//   defaults->setInteger(3, "active_slot_id");
//   defaults->synchronize();
//
// Reads give the stored value, else the registered one, else nil / 0 /
// false. Values are copied in and out (editing a value read from the
// defaults does not change them). Every change is written to disk at once
// (atomically) and posts NSUserDefaultsDidChangeNotification, with the
// defaults as the object, once per change; setting an equal value is not a
// change. Values a property list cannot hold (NSNull, objects) are refused
// with a log line. registerDefaults is neither stored nor announced.
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/ns_any.h"

inline const char* const NSUserDefaultsDidChangeNotification = "NSUserDefaultsDidChangeNotification";

class NSUserDefaults : public std::enable_shared_from_this<NSUserDefaults> {
 public:
  // Defaults stored in the given file (read now when it exists).
  explicit NSUserDefaults(std::string path);

  static std::shared_ptr<NSUserDefaults> standardUserDefaults();
  // Forgets the shared instance; the next standardUserDefaults() reads the
  // file again (as a new process would).
  static void resetStandardUserDefaults();

  void registerDefaults(const NSAny& dictionary);

  NSAny objectForKey(const std::string& key) const;
  // A string (numbers as their string value), or nil.
  NSAny stringForKey(const std::string& key) const;
  NSAny arrayForKey(const std::string& key) const;
  NSAny dictionaryForKey(const std::string& key) const;
  NSAny dataForKey(const std::string& key) const;
  // Numbers and strings read with the platform's number rules; 0 / false otherwise.
  int64_t integerForKey(const std::string& key) const;
  float floatForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  bool boolForKey(const std::string& key) const;

  // Setting nil removes the key.
  void setObject(const NSAny& value, const std::string& key);
  void setInteger(int64_t value, const std::string& key) { setObject(NSAny::integer(value), key); }
  void setFloat(float value, const std::string& key) { setObject(NSAny(value), key); }
  void setDouble(double value, const std::string& key) { setObject(NSAny(value), key); }
  void setBool(bool value, const std::string& key) { setObject(NSAny(value), key); }
  void removeObjectForKey(const std::string& key) { setObject(NSAny(), key); }

  // Writes the stored values out now; false when the file cannot be written.
  bool synchronize();
  // Every stored and registered value (stored ones win).
  NSAny dictionaryRepresentation() const;
  const std::string& path() const { return path_; }

 private:
  bool writeLocked();

  std::string path_;
  mutable std::mutex mutex_;
  NSAny values_;
  NSAny registered_;
};
