#include "platform/foundation/ns_file_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_string.h"

namespace fs = std::filesystem;

namespace {

bool failed(NSErrorPtr* error, long code, const std::string& what, const std::string& path, const std::string& why) {
  ns_set_error(error, NSCocoaErrorDomain, code, what + " \"" + path + "\": " + why);
  return false;
}

bool exists_no_follow(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool is_hidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

bool is_package(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_directory(ec) && !NSString::pathExtension(entry.path().filename().string()).empty();
}

std::vector<fs::directory_entry> sorted_entries(const std::string& path, std::error_code& ec) {
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

void collect_subpaths(const std::string& root, const std::string& relative, NSDirectoryEnumerationOptions options,
                      std::vector<std::string>& out, int depth) {
  std::error_code ec;
  std::string dir = relative.empty() ? root : root + "/" + relative;
  for (const auto& entry : sorted_entries(dir, ec)) {
    std::string name = entry.path().filename().string();
    if ((options & NSDirectoryEnumerationSkipsHiddenFiles) && is_hidden(name)) continue;
    std::string sub = relative.empty() ? name : relative + "/" + name;
    out.push_back(sub);
    std::error_code ec2;
    bool descend = entry.is_directory(ec2) && !entry.is_symlink(ec2) && depth < 256;
    if (descend && (options & NSDirectoryEnumerationSkipsPackageDescendants) && is_package(entry)) descend = false;
    if (descend && !(options & NSDirectoryEnumerationSkipsSubdirectoryDescendants)) {
      collect_subpaths(root, sub, options, out, depth + 1);
    }
  }
}

NSAny date_of(const struct timespec& ts) {
  return NSAny::dateWithTimeIntervalSince1970(static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9);
}

}  // namespace

std::shared_ptr<NSFileManager> NSFileManager::defaultManager() {
  static auto manager = std::make_shared<NSFileManager>();
  return manager;
}

bool NSFileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
  struct stat st {};
  bool ok = !path.empty() && ::stat(path.c_str(), &st) == 0;
  if (isDirectory) *isDirectory = ok && S_ISDIR(st.st_mode);
  return ok;
}

bool NSFileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                          NSErrorPtr* error) {
  std::error_code ec;
  bool isDir = false;
  if (fileExistsAtPath(path, &isDir)) {
    if (isDir && withIntermediateDirectories) return true;
    return failed(error, NSFileWriteFileExistsError, "Cannot create folder", path, "an item exists there");
  }
  if (withIntermediateDirectories) {
    fs::create_directories(path, ec);
  } else {
    fs::create_directory(path, ec);
  }
  if (ec) return failed(error, NSFileWriteUnknownError, "Cannot create folder", path, ec.message());
  return true;
}

bool NSFileManager::removeItemAtPath(const std::string& path, NSErrorPtr* error) {
  if (!exists_no_follow(path)) return failed(error, NSFileNoSuchFileError, "Cannot remove", path, "no such item");
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return failed(error, NSFileWriteUnknownError, "Cannot remove", path, ec.message());
  return true;
}

bool NSFileManager::moveItemAtPath(const std::string& from, const std::string& to, NSErrorPtr* error) {
  if (!exists_no_follow(from)) return failed(error, NSFileNoSuchFileError, "Cannot move", from, "no such item");
  if (exists_no_follow(to)) return failed(error, NSFileWriteFileExistsError, "Cannot move to", to, "an item exists there");
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec == std::errc::cross_device_link) {
    if (!copyItemAtPath(from, to, error)) return false;
    return removeItemAtPath(from, error);
  }
  if (ec) return failed(error, NSFileWriteUnknownError, "Cannot move to", to, ec.message());
  return true;
}

bool NSFileManager::copyItemAtPath(const std::string& from, const std::string& to, NSErrorPtr* error) {
  if (!exists_no_follow(from)) return failed(error, NSFileNoSuchFileError, "Cannot copy", from, "no such item");
  if (exists_no_follow(to)) return failed(error, NSFileWriteFileExistsError, "Cannot copy to", to, "an item exists there");
  std::error_code ec;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) return failed(error, NSFileWriteUnknownError, "Cannot copy to", to, ec.message());
  return true;
}

std::vector<std::string> NSFileManager::contentsOfDirectoryAtPath(const std::string& path,
                                                                  NSDirectoryEnumerationOptions options,
                                                                  NSErrorPtr* error) const {
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& entry : sorted_entries(path, ec)) {
    std::string name = entry.path().filename().string();
    if ((options & NSDirectoryEnumerationSkipsHiddenFiles) && is_hidden(name)) continue;
    names.push_back(name);
  }
  if (ec) failed(error, NSFileReadUnknownError, "Cannot list", path, ec.message());
  return names;
}

std::vector<std::string> NSFileManager::subpathsOfDirectoryAtPath(const std::string& path,
                                                                  NSDirectoryEnumerationOptions options,
                                                                  NSErrorPtr* error) const {
  bool isDir = false;
  if (!fileExistsAtPath(path, &isDir) || !isDir) {
    failed(error, NSFileReadUnknownError, "Cannot list", path, "not a folder");
    return {};
  }
  std::vector<std::string> out;
  collect_subpaths(path, "", options, out, 0);
  return out;
}

NSAny NSFileManager::attributesOfItemAtPath(const std::string& path, NSErrorPtr* error) const {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    failed(error, errno == ENOENT ? NSFileNoSuchFileError : NSFileReadUnknownError, "Cannot read attributes of", path,
           std::strerror(errno));
    return {};
  }
  const char* type = S_ISREG(sx.stx_mode)   ? NSFileTypeRegular
                     : S_ISDIR(sx.stx_mode) ? NSFileTypeDirectory
                     : S_ISLNK(sx.stx_mode) ? NSFileTypeSymbolicLink
                                            : NSFileTypeUnknown;
  struct timespec modified {static_cast<time_t>(sx.stx_mtime.tv_sec), static_cast<long>(sx.stx_mtime.tv_nsec)};
  struct timespec created = modified;  // when the file system keeps no birth time
  if (sx.stx_mask & STATX_BTIME) {
    created = {static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
  }
  return NSAny::dictionary({{NSFileSize, NSAny::unsignedInteger(sx.stx_size)},
                            {NSFileModificationDate, date_of(modified)},
                            {NSFileCreationDate, date_of(created)},
                            {NSFileType, type}});
}

NSAny NSFileManager::attributesOfFileSystemForPath(const std::string& path, NSErrorPtr* error) const {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) {
    failed(error, NSFileReadUnknownError, "Cannot read file system of", path, std::strerror(errno));
    return {};
  }
  uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  return NSAny::dictionary({{NSFileSystemFreeSize, NSAny::unsignedInteger(unit * vfs.f_bavail)},
                            {NSFileSystemSize, NSAny::unsignedInteger(unit * vfs.f_blocks)}});
}

NSAny NSFileManager::contentsAtPath(const std::string& path) const { return ns_data_with_contents_of_file(path); }

bool NSFileManager::createFileAtPath(const std::string& path, const NSAny& data) {
  return ns_data_write_to_file(data.isData() ? data.bytes() : NSBytes(), path, true);
}
