#pragma once
// NSFileManager: files and folders.
//
//   auto fm = NSFileManager::defaultManager();
//   bool isDir = false;
//   if (fm->fileExistsAtPath(path, &isDir) && isDir) ...
//   fm->createDirectoryAtPath(dir, /*withIntermediateDirectories=*/true);
//   fm->moveItemAtPath(from, to, &error);     // fails when `to` exists
//   for (auto& name : fm->contentsOfDirectoryAtPath(dir, NSDirectoryEnumerationSkipsHiddenFiles)) ...
//   NSAny attrs = fm->attributesOfItemAtPath(path);   // attrs[NSFileSize].unsignedLongLongValue()
//
// Listings are sorted by name so that results do not depend on the file
// system. Failures return false / nil / an empty list and fill the error.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_error.h"

using NSDirectoryEnumerationOptions = unsigned;
inline constexpr NSDirectoryEnumerationOptions NSDirectoryEnumerationSkipsSubdirectoryDescendants = 1u << 0;
inline constexpr NSDirectoryEnumerationOptions NSDirectoryEnumerationSkipsPackageDescendants = 1u << 1;
inline constexpr NSDirectoryEnumerationOptions NSDirectoryEnumerationSkipsHiddenFiles = 1u << 2;

// Attribute keys and file types.
inline constexpr const char* NSFileSize = "NSFileSize";
inline constexpr const char* NSFileModificationDate = "NSFileModificationDate";
inline constexpr const char* NSFileCreationDate = "NSFileCreationDate";
inline constexpr const char* NSFileType = "NSFileType";
inline constexpr const char* NSFileTypeRegular = "NSFileTypeRegular";
inline constexpr const char* NSFileTypeDirectory = "NSFileTypeDirectory";
inline constexpr const char* NSFileTypeSymbolicLink = "NSFileTypeSymbolicLink";
inline constexpr const char* NSFileTypeUnknown = "NSFileTypeUnknown";
inline constexpr const char* NSFileSystemFreeSize = "NSFileSystemFreeSize";
inline constexpr const char* NSFileSystemSize = "NSFileSystemSize";

class NSFileManager {
 public:
  static std::shared_ptr<NSFileManager> defaultManager();

  bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr) const;
  bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories, NSErrorPtr* error = nullptr);
  // Removes a file or a whole folder.
  bool removeItemAtPath(const std::string& path, NSErrorPtr* error = nullptr);
  // Both fail when the destination exists.
  bool moveItemAtPath(const std::string& from, const std::string& to, NSErrorPtr* error = nullptr);
  bool copyItemAtPath(const std::string& from, const std::string& to, NSErrorPtr* error = nullptr);

  // Names in the folder (not paths), sorted.
  std::vector<std::string> contentsOfDirectoryAtPath(const std::string& path, NSDirectoryEnumerationOptions options = 0,
                                                     NSErrorPtr* error = nullptr) const;
  // Every path below the folder, relative to it ("a", "a/b.png", ...), each
  // folder before its contents; packages (folders whose name has an
  // extension) are not entered when asked.
  std::vector<std::string> subpathsOfDirectoryAtPath(const std::string& path, NSDirectoryEnumerationOptions options = 0,
                                                     NSErrorPtr* error = nullptr) const;

  // NSFileSize, NSFileModificationDate, NSFileCreationDate (dates), NSFileType.
  NSAny attributesOfItemAtPath(const std::string& path, NSErrorPtr* error = nullptr) const;
  // NSFileSystemFreeSize and NSFileSystemSize in bytes.
  NSAny attributesOfFileSystemForPath(const std::string& path, NSErrorPtr* error = nullptr) const;

  // Data of the file, or nil.
  NSAny contentsAtPath(const std::string& path) const;
  // Writes the data atomically (replacing any file there).
  bool createFileAtPath(const std::string& path, const NSAny& data);
};
