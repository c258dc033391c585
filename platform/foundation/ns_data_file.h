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

// An atomic write without the flush, for one writer of `path` at a time:
// the bytes go over the spare file beside it (".<name>.tmp-spare", made
// when missing) in place, which then trades places with `path`, so that
// the file replaced becomes the next spare (no file is made or deleted).
// A process killed at any moment leaves the old file or the new one, but
// the new one reaches the disk when the system writes it out or the caller
// flushes it (fsync). `written`, when given, receives the new file's status
// before it trades places (inode, size, modification time). Without
// `overSpare` (the spare may be what the disk still holds as `path`) the
// bytes go to a new temporary file renamed over `path` instead, unflushed
// too, and the spare stays as it is.
bool ns_data_replace_file_unflushed(const NSBytes& bytes, const std::string& path, struct stat* written,
                                    NSErrorPtr* error = nullptr, bool overSpare = true);
// The same with the file `scratch` (a path in the same folder as `path`)
// as the spare: its content is written over and it trades places with
// `path`, so that it then holds the file replaced. The caller knows that
// nothing needs what `scratch` holds.
bool ns_data_replace_file_over(const NSBytes& bytes, const std::string& path, const std::string& scratch,
                               struct stat* written, NSErrorPtr* error = nullptr);

// The same as a write over `scratch` (or, with `scratch` empty, into a new
// temporary file beside `path`), but the new file's bytes, length and
// blocks are on the disk (fdatasync) before it trades places with `path`.
// Only the folder's entries are left to flush (the caller fsyncs the
// folder): until then a power cut leaves `path` naming either file, and the
// new one whole.
bool ns_data_replace_file_data_flushed(const NSBytes& bytes, const std::string& path, const std::string& scratch,
                                       struct stat* written, NSErrorPtr* error = nullptr);

// Test hook: called in an atomic write after the temporary (or spare) file
// is complete and before the rename (with its path). Empty to clear.
void ns_data_set_atomic_write_hook(std::function<void(const std::string& tempPath)> hook);
