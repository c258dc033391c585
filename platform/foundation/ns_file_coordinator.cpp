// Coordinated reading: the file URL is resolved and checked, then the
// accessor runs on the caller's thread.
#include "platform/foundation/ns_file_coordinator.h"

#include <sys/stat.h>

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The item's path, or an error for a URL naming nothing.
std::string itemPath(const std::string& url, NSErrorPtr* error) {
  const std::string path = NSFileCoordinator::pathOfURL(url);
  if (path.empty()) {
    ns_set_error(error, NSCocoaErrorDomain, NSFileReadUnsupportedSchemeError, "The URL is not a file URL: " + url);
    return "";
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    ns_set_error(error, NSCocoaErrorDomain, NSFileReadNoSuchFileError, "No such file: " + path);
    return "";
  }
  return path;
}

}  // namespace

std::string NSFileCoordinator::pathOfURL(const std::string& url) {
  static const std::string kScheme = "file://";
  if (url.compare(0, kScheme.size(), kScheme) != 0) return url.find("://") == std::string::npos ? url : "";
  std::string path;
  for (size_t i = kScheme.size(); i < url.size(); ++i) {
    const int hi = url[i] == '%' && i + 2 < url.size() ? hexValue(url[i + 1]) : -1;
    const int lo = hi >= 0 ? hexValue(url[i + 2]) : -1;
    if (lo >= 0) {
      path += char(hi * 16 + lo);
      i += 2;
    } else {
      path += url[i];
    }
  }
  return path;
}

std::string NSFileCoordinator::fileURLWithPath(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if (c <= ' ' || c == '%' || c == '#' || c == '?' || c >= 0x7f) {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    } else {
      url += char(c);
    }
  }
  return url;
}

void NSFileCoordinator::coordinateReadingItemAtURL(const std::string& url, unsigned, NSErrorPtr* error,
                                                   const Accessor& accessor) {
  if (itemPath(url, error).empty()) return;
  if (accessor) accessor(url);
}
