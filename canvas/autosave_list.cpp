/*
 * Turns the bytes of an autosave list into typed fields, and format keys and tile file names into
 * numbers. Reading from a path goes through the same parse as bytes in memory, so both refuse and
 * default alike.
 */
#include "canvas/autosave_list.h"

#include <cctype>
#include <cstdint>

#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_property_list.h"

std::string autosave_format_key(uint64_t format) {
  switch (format) {
    case 0: return "U";
    case 1: return "S";
    case 2: return "L";
    default: return "";
  }
}

uint64_t autosave_format_from_key(const NSAny& value) {
  if (!value.isString()) return 1;
  const std::string key = value.string();
  if (key == "L") return 2;
  if (key == "U") return 0;
  return 1;
}

NSAny autosave_list::map(uint32_t index) const {
  const NSAny value = dictionary[std::to_string(index)];
  return value.isDictionary() ? value : NSAny();
}

std::optional<autosave_list> autosave_list_parse(const NSAny& bytes) {
  if (!bytes.isData()) return std::nullopt;
  const NSAny plist = NSPropertyListSerialization::propertyListWithData(bytes);
  if (!plist.isDictionary()) return std::nullopt;
  autosave_list list;
  list.dictionary = plist;
  list.format = autosave_format_from_key(plist["format"]);
  if (plist["id"].isString()) list.slotId = plist["id"].string();
  // Left empty when missing, so that a caller can tell "not recorded" from false; the undo history
  // flag below makes no such difference.
  if (plist["changes"].isNumber()) list.changes = plist["changes"].boolValue();
  list.undoHistory = plist["undo-history"].isNumber() && plist["undo-history"].boolValue();
  if (plist["settings"].isData()) list.settings = plist["settings"];
  if (plist["stats"].isData()) list.stats = plist["stats"];
  return list;
}

std::optional<autosave_list> autosave_list_read(const std::string& path) {
  return autosave_list_parse(ns_data_with_contents_of_file(path));
}

uint64_t autosave_tile_file_id(const std::string& name) {
  if (name == "autosave" || name.find('.') != std::string::npos) return 0;
  // The prefix is skipped only when something follows it: a bare "0x" reads as the digit 0 and
  // stops at the x, giving 0.
  size_t i = name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X') ? 2 : 0;
  uint64_t value = 0;
  size_t digits = 0;
  for (; i < name.size() && std::isxdigit(static_cast<unsigned char>(name[i])); ++i, ++digits) {
    const char c = char(std::tolower(static_cast<unsigned char>(name[i])));
    // A value above this limit has its top four bits in use, and one more digit would push them
    // out. Once at UINT64_MAX it stays there, however many digits follow.
    if (value > (UINT64_MAX >> 4)) value = UINT64_MAX;
    else value = value * 16 + uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  return digits ? value : 0;
}
