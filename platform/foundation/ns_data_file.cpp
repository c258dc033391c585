#include "platform/foundation/ns_data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/foundation/ns_string.h"

namespace {

std::mutex g_hook_mutex;
std::function<void(const std::string&)> g_hook;

bool posix_failure(NSErrorPtr* error, const std::string& what, const std::string& path, long code) {
  int err = errno;
  ns_set_error(error, NSCocoaErrorDomain, err == ENOENT && code == NSFileReadUnknownError ? NSFileNoSuchFileError : code,
               what + " \"" + path + "\": " + std::strerror(err));
  return false;
}

bool write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool write_direct(const NSBytes& bytes, const std::string& path, NSErrorPtr* error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return posix_failure(error, "Cannot write", path, NSFileWriteUnknownError);
  bool ok = write_all(fd, bytes.data(), bytes.size());
  if (!ok) posix_failure(error, "Cannot write", path, NSFileWriteUnknownError);
  ::close(fd);
  return ok;
}

void run_hook(const std::string& temp) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    hook = g_hook;
  }
  if (hook) hook(temp);
}

// `from` takes the place of `to`, and `to`'s file the name `from` (a
// plain rename when `to` is missing or the system cannot exchange). Unlike
// a rename over a file, an exchange does not make the file system start
// writing the new file out at once.
bool exchange_files(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) return true;
  return (errno == ENOENT || errno == EINVAL || errno == ENOSYS) && ::rename(from.c_str(), to.c_str()) == 0;
}

// A write to `file` (standing in for `path`) given up: the failure
// reported, the file closed and removed.
bool abandon_write(int fd, const std::string& file, const std::string& path, NSErrorPtr* error) {
  posix_failure(error, "Cannot write", path, NSFileWriteUnknownError);
  ::close(fd);
  ::unlink(file.c_str());
  return false;
}

// The spare beside `path`, open for writing over, with its status in
// `st`; a link or anything else standing there is removed first.
int open_spare(const std::string& spare, struct stat& st) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(spare.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    if (fd >= 0) ::close(fd);
    ::unlink(spare.c_str());
  }
  return -1;
}

// The bytes over the file `spare` in place (cut to their length), open
// in `out` for the caller's flush.
bool write_over(const NSBytes& bytes, const std::string& path, const std::string& spare, NSFileReplacement& out,
                NSErrorPtr* error) {
  struct stat before {};
  const int fd = open_spare(spare, before);
  if (fd < 0) return posix_failure(error, "Cannot write", path, NSFileWriteUnknownError);
  const bool ok = write_all(fd, bytes.data(), bytes.size()) &&
                  (uint64_t(before.st_size) <= bytes.size() || ::ftruncate(fd, off_t(bytes.size())) == 0);
  if (!ok) return abandon_write(fd, spare, path, error);
  out = NSFileReplacement{fd, path, spare, false};
  return true;
}

// The bytes in a new temporary file beside `path` (of `mode`), open in
// `out` for the caller's flush.
bool write_temporary(const NSBytes& bytes, const std::string& path, mode_t mode, NSFileReplacement& out,
                     NSErrorPtr* error) {
  const std::string dir = NSString::stringByDeletingLastPathComponent(path);
  std::string temp = NSString::stringByAppendingPathComponent(
      dir, "." + NSString::lastPathComponent(path) + ".tmp-XXXXXX");
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return posix_failure(error, "Cannot write", path, NSFileWriteUnknownError);
  ::fchmod(fd, mode);
  if (!write_all(fd, bytes.data(), bytes.size())) return abandon_write(fd, temp, path, error);
  out = NSFileReplacement{fd, path, temp, true};
  return true;
}

// The bytes in a new temporary file beside `path`, flushed whole (fsync)
// and renamed over it.
bool write_renamed(const NSBytes& bytes, const std::string& path, NSErrorPtr* error, mode_t mode) {
  NSFileReplacement temp;
  if (!write_temporary(bytes, path, mode, temp, error)) return false;
  bool ok = ::fsync(temp.fd) == 0;
  if (!ok) posix_failure(error, "Cannot write", path, NSFileWriteUnknownError);
  ::close(temp.fd);
  if (ok) {
    run_hook(temp.file);
    ok = ::rename(temp.file.c_str(), path.c_str()) == 0;
    if (!ok) posix_failure(error, "Cannot replace", path, NSFileWriteUnknownError);
  }
  if (!ok) ::unlink(temp.file.c_str());
  return ok;
}

}  // namespace

NSAny ns_data_with_contents_of_file(const std::string& path, NSErrorPtr* error) {
  return ns_data_with_contents_of_regular_file(path, UINT64_MAX, true, error);
}

NSAny ns_data_with_contents_of_regular_file(const std::string& path, uint64_t maxBytes, bool followLinks,
                                            NSErrorPtr* error) {
  // Never blocks in open: a pipe is refused below, not waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    posix_failure(error, "Cannot read", path, NSFileReadUnknownError);
    return {};
  }
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > maxBytes) {
    if (statted) errno = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? EFBIG : EINVAL;
    posix_failure(error, "Cannot read", path, NSFileReadUnknownError);
    ::close(fd);
    return {};
  }
  NSBytes bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || bytes.size() + uint64_t(n) > maxBytes) {
      if (n >= 0) errno = EFBIG;  // grew past the limit while read
      posix_failure(error, "Cannot read", path, NSFileReadUnknownError);
      ::close(fd);
      return {};
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  ::close(fd);
  return NSAny::data(std::move(bytes));
}

bool ns_data_write_to_file(const NSBytes& bytes, const std::string& path, bool atomically, NSErrorPtr* error) {
  return atomically ? write_renamed(bytes, path, error, 0644) : write_direct(bytes, path, error);
}

bool ns_data_write_to_file(const NSAny& data, const std::string& path, bool atomically, NSErrorPtr* error) {
  if (!data.isData()) {
    ns_set_error(error, NSCocoaErrorDomain, NSFileWriteUnknownError, "Cannot write a non-data value to a file");
    return false;
  }
  return ns_data_write_to_file(data.bytes(), path, atomically, error);
}

bool ns_data_replacement_write(const NSBytes& bytes, const std::string& path, const std::string& scratch,
                               NSFileReplacement& out, NSErrorPtr* error) {
  return scratch.empty() ? write_temporary(bytes, path, 0644, out, error) : write_over(bytes, path, scratch, out, error);
}

// After an exchange a temporary file holds the file replaced; a kept file
// holds it for the next write to go over.
bool ns_data_replacement_finish(NSFileReplacement& replacement, bool flushed, struct stat* written,
                                NSErrorPtr* error) {
  if (replacement.fd < 0) return false;
  bool ok = flushed && (!written || ::fstat(replacement.fd, written) == 0);
  if (!ok) posix_failure(error, "Cannot write", replacement.path, NSFileWriteUnknownError);
  ::close(replacement.fd);
  replacement.fd = -1;
  if (ok) {
    run_hook(replacement.file);
    ok = exchange_files(replacement.file, replacement.path);
    if (!ok) posix_failure(error, "Cannot replace", replacement.path, NSFileWriteUnknownError);
  }
  if (!ok || replacement.temporary) ::unlink(replacement.file.c_str());
  return ok;
}

bool ns_data_replace_file_data_flushed(const NSBytes& bytes, const std::string& path, const std::string& scratch,
                                       struct stat* written, NSErrorPtr* error) {
  NSFileReplacement replacement;
  if (!ns_data_replacement_write(bytes, path, scratch, replacement, error)) return false;
  const bool flushed = ::fdatasync(replacement.fd) == 0;
  return ns_data_replacement_finish(replacement, flushed, written, error);
}

bool ns_data_write_private_file(const NSBytes& bytes, const std::string& path, NSErrorPtr* error) {
  return write_renamed(bytes, path, error, 0600);
}

void ns_data_set_atomic_write_hook(std::function<void(const std::string& tempPath)> hook) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_hook = std::move(hook);
}
