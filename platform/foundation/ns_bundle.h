#pragma once
// NSBundle: the application's bundle, which is the repository's resources/
// folder, its info values and its resources.
//
//   auto bundle = NSBundle::mainBundle();
//   std::string path = bundle->pathForResource("CurledPages_80", "png");    // "" when missing
//   std::string version = bundle->objectForInfoDictionaryKey("CFBundleShortVersionString").string();
//   std::string title = NSLocalizedString("Layers", "");                      // the key when no table has it
//
// Info values come from Info.plist in the bundle folder when there is one;
// otherwise CFBundleIdentifier "com.inkmoor.Inkmoor", CFBundleName "Inkmoor",
// CFBundleShortVersionString "1.0" and CFBundleVersion "1".
// Localised tables are <bundle>/en.lproj/<table>.strings (then Base.lproj).
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"

class NSBundle {
 public:
  explicit NSBundle(std::string path);

  static std::shared_ptr<NSBundle> mainBundle();
  // Points the main bundle at another folder (tests); "" restores the default.
  static void setMainBundlePath(const std::string& path);

  const std::string& bundlePath() const { return path_; }
  const std::string& resourcePath() const { return path_; }
  std::string bundleIdentifier() const;
  NSAny infoDictionary() const;
  NSAny objectForInfoDictionaryKey(const std::string& key) const;

  // The path of "<name>.<type>" (or "<name>" when type is empty, or when the
  // name carries its extension), in the bundle folder or the subfolder;
  // "" when there is no such file.
  std::string pathForResource(const std::string& name, const std::string& type) const;
  std::string pathForResource(const std::string& name, const std::string& type, const std::string& directory) const;
  // Paths of every file with the extension in the subfolder, sorted.
  std::vector<std::string> pathsForResourcesOfType(const std::string& type, const std::string& directory) const;

  // The entry of the table ("Localizable" when empty); when no table has
  // it, `value` when that is not empty, else the key.
  std::string localizedStringForKey(const std::string& key, const std::string& value, const std::string& table) const;

 private:
  NSAny table(const std::string& name) const;

  std::string path_;
  mutable std::mutex mutex_;
  mutable NSAny info_;
  mutable std::map<std::string, NSAny> tables_;
};

inline std::string NSLocalizedString(const std::string& key, const std::string& comment) {
  (void)comment;
  return NSBundle::mainBundle()->localizedStringForKey(key, "", "");
}
