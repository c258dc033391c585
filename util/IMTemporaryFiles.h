#pragma once
// The temporary files that running saves, exports and imports still hold.
// Freeing space after a failed write clears the temporary folder except
// these, so one writer's retry never removes a file another is using.
//
//   IMTemporaryFileHold hold(path);   // the file at `path` is in use
//   ... write, read back ...
//   // released when `hold` goes
//   IMTemporaryFiles::clearUnheld();  // everything else in the folder goes
//
// A held path also protects the scratch file an atomic write makes beside
// it (".<name>.tmp-..."). Paths are compared as given (no resolution).
#include <string>

class IMTemporaryFiles {
 public:
  // Marks a path as in use; holds nest (two holds need two releases).
  static void hold(const std::string& path);
  static void release(const std::string& path);
  static bool isHeld(const std::string& path);
  // Deletes every entry of the temporary folder that is not held.
  static void clearUnheld();
};

// Holds a path for the lifetime of the object.
class IMTemporaryFileHold {
 public:
  IMTemporaryFileHold() = default;
  explicit IMTemporaryFileHold(std::string path) : path_(std::move(path)) {
    if (!path_.empty()) IMTemporaryFiles::hold(path_);
  }
  ~IMTemporaryFileHold() {
    if (!path_.empty()) IMTemporaryFiles::release(path_);
  }
  IMTemporaryFileHold(const IMTemporaryFileHold&) = delete;
  IMTemporaryFileHold& operator=(const IMTemporaryFileHold&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
