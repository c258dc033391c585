#pragma once
// JSON files: load a file into a value, save a value atomically (a reader
// sees the old file or the new one, never a part).
#include <string>

#include "platform/foundation/ns_any.h"

// The parsed object (a dictionary or an array), or nil when the file cannot
// be read or is not valid JSON.
NSAny json_load_file(const std::string& path);
// Compact JSON. False when the object cannot be written as JSON (nothing is
// written then) or the file cannot be written.
bool json_save_file(const std::string& path, const NSAny& object);
// Pretty-printed, with the keys of every dictionary sorted.
bool json_save_file_pretty(const std::string& path, const NSAny& object);
