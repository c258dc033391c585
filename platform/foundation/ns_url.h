#pragma once
// A URL as the share sheet and pickers pass it around: for now only file
// URLs, kept as the path they name. Carried in an NSAny as an object, so
// a receiver can tell a file from data or an image.
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"

class NSURL {
 public:
  static std::shared_ptr<NSURL> fileURLWithPath(std::string path) {
    auto url = std::make_shared<NSURL>();
    url->path_ = std::move(path);
    return url;
  }
  // A file URL wrapped for an item list.
  static NSAny fileItem(std::string path) { return NSAny::object(fileURLWithPath(std::move(path))); }
  bool isFileURL() const { return true; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
