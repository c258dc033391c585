#pragma once
// Reading and writing whole files as data (NSData's file methods).
//
//   NSAny d = ns_data_with_contents_of_file(path);             // nil when unreadable
//   ns_data_write_to_file(bytes, path, /*atomically=*/true);    // temp file, fsync, rename
//
// An atomic write puts the bytes in a temporary file beside the target
// (".<name>.tmp-XXXXXX"), flushes it to disk and renames it over the
// target, so a reader sees the old file or the new one, never a part.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_error.h"

// Only a regular file is read (a link to one is followed): a directory,
// pipe or device reads as nil at once, never blocking or without end.
NSAny ns_data_with_contents_of_file(const std::string& path, NSErrorPtr* error = nullptr);
// The same, nil also for a file of more than `maxBytes` and, without
// `followLinks`, for a symbolic link at the path itself.
NSAny ns_data_with_contents_of_regular_file(const std::string& path, uint64_t maxBytes, bool followLinks,
                                            NSErrorPtr* error = nullptr);
bool ns_data_write_to_file(const NSBytes& bytes, const std::string& path, bool atomically,
                           NSErrorPtr* error = nullptr);
bool ns_data_write_to_file(const NSAny& data, const std::string& path, bool atomically, NSErrorPtr* error = nullptr);
// An atomic write of a file only its owner may read or write (mode 0600
// from the first byte: secrets never sit in a file others can read).
bool ns_data_write_private_file(const NSBytes& bytes, const std::string& path, NSErrorPtr* error = nullptr);

// An atomic write for one writer of `path` at a time: the bytes go over
// the file `scratch` (a path in the same folder as `path`, which nothing
// else needs) in place, cut to their length, and their bytes, length and
// blocks reach the disk (fdatasync) before it trades places with `path`, so
// that `scratch` then holds the file replaced. With `scratch` empty they go
// to a new temporary file beside `path` instead, flushed the same way. A
// process killed or a power cut at any moment leaves `path` naming the old
// file or the new one whole; only the folder's entries are left to flush
// (the caller fsyncs the folder). `written`, when given, receives the new
// file's status before it trades places (inode, size, modification time).
bool ns_data_replace_file_data_flushed(const NSBytes& bytes, const std::string& path, const std::string& scratch,
                                       struct stat* written, NSErrorPtr* error = nullptr);

// The same in two steps, for a caller that flushes the new file itself
// (beside others, say): ns_data_replacement_write() writes the bytes over
// `scratch` (or into a new temporary file) and leaves the file open in the
// replacement; once the caller's fdatasync of `fd` ended (`flushed`: it
// succeeded), ns_data_replacement_finish() closes it and trades places
// with `path`, or with `flushed` false closes it and leaves `path` alone.
// False when a step failed (the file written is then removed).
struct NSFileReplacement {
  int fd = -1;
  std::string path, file;  // the file replaced, and the one holding the bytes
  bool temporary = false;  // `file` is a new temporary file, deleted after
};
bool ns_data_replacement_write(const NSBytes& bytes, const std::string& path, const std::string& scratch,
                               NSFileReplacement& out, NSErrorPtr* error = nullptr);
bool ns_data_replacement_finish(NSFileReplacement& replacement, bool flushed, struct stat* written,
                                NSErrorPtr* error = nullptr);

// Test hook: called in an atomic write after the temporary (or spare) file
// is complete and before the rename (with its path). Empty to clear.
void ns_data_set_atomic_write_hook(std::function<void(const std::string& tempPath)> hook);
