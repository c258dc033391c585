#pragma once
// The `autosave` list of the tiled autosave and the names of its tile
// files. The list is a binary property list read back after a crash, so
// every value in it is checked for its kind before use: a list that is not
// a dictionary is no list, a value of the wrong kind counts as missing.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/ns_any.h"

// "U", "S" or "L" for tile formats 0, 1 and 2; empty for any other.
std::string autosave_format_key(uint64_t format);
// "S" gives 1, "L" 2, "U" 0; anything else, or nothing, gives 1.
uint64_t autosave_format_from_key(const NSAny& value);

// What a readable list holds; `settings` and `stats` are nil when missing
// or not data, and `dictionary` is the whole list.
struct autosave_list {
  uint64_t format = 1;
  std::optional<std::string> slotId;
  std::optional<bool> changes;
  bool undoHistory = false;
  NSAny settings;
  NSAny stats;
  NSAny dictionary;
  // The tile map of layer `index`, or nil.
  NSAny map(uint32_t index) const;
};

// The list in `bytes` (any property-list form); nothing when it is not a
// dictionary.
std::optional<autosave_list> autosave_list_parse(const NSAny& bytes);
// The list stored at `path`; nothing when it is missing or unreadable.
std::optional<autosave_list> autosave_list_read(const std::string& path);

// The tile id a file name in the folder stands for: a name without
// extension read as hexadecimal (an optional "0x", reading stops at the
// first other character). 0 for "autosave", names with an extension and
// names that do not start with a hexadecimal digit; values too large for
// 64 bits read as UINT64_MAX.
uint64_t autosave_tile_file_id(const std::string& name);
