#include "util/paths.h"

#include <vector>

#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_character_set.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_uuid.h"

std::string documents_directory_path() {
  const std::vector<std::string> dirs =
      NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
  if (!dirs.empty() && !dirs.front().empty()) return dirs.front();
  return NSString::stringByAppendingPathComponent(NSHomeDirectory(), "Documents");
}

std::string caches_directory_path() { return NSHomeDirectory() + "/Library/Caches/"; }

std::string temporary_directory_path() { return NSTemporaryDirectory(); }

std::string bundle_path() { return NSBundle::mainBundle()->bundlePath(); }

std::string uuid_string_create() { return NSUUID::UUID()->UUIDString(); }

std::string sanitize_file_name(const std::string& title) {
  static constexpr std::string_view kUnsafe = "/\\?%*|\"<>";
  std::string kept;
  for (char c : title)
    if (kUnsafe.find(c) == std::string_view::npos) kept.push_back(c);

  std::vector<std::string> words;
  for (std::string& piece : NSString::componentsSeparatedByCharactersInSet(
           kept, NSCharacterSet::alphanumericCharacterSet().invertedSet()))
    if (!piece.empty()) words.push_back(std::move(piece));
  const std::string name = NSString::componentsJoinedByString(words, "-");
  return name.empty() ? "file" : name;
}

std::string unique_file_path(const std::string& path) {
  const auto fm = NSFileManager::defaultManager();
  if (!fm->fileExistsAtPath(path)) return path;
  const std::string base = NSString::stringByDeletingPathExtension(path);
  const std::string extension = NSString::pathExtension(path);
  for (long n = 2;; ++n) {
    std::string candidate = base + " " + std::to_string(n);
    if (!extension.empty()) candidate += "." + extension;
    if (!fm->fileExistsAtPath(candidate)) return candidate;
  }
}
