#pragma once
// Preference files of the tools with fixed settings: one file per tool in
// the temporary folder, read by a new settings object and written by
// settingsSave. A file that is missing, unreadable or not a dictionary
// reads as nil.
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_property_list.h"

// The file's path in the temporary folder.
std::string settings_file_path(const std::string& name);
// The property list in the file (XML or binary) when it is a dictionary.
NSAny settings_plist_read(const std::string& name);
// Writes the dictionary in the format, atomically. When it cannot be
// serialised nothing is written, and the error text is logged when
// `logFailure` is set.
void settings_plist_write(const std::string& name, const NSAny& dict, NSPropertyListFormat format, bool logFailure);
// The JSON dictionary in the file, or nil.
NSAny settings_json_read(const std::string& name);
// Takes the JSON file's values for the keys `values` already has; other
// keys in the file are ignored.
void settings_json_read_known(const std::string& name, NSAny& values);
// Writes the dictionary as compact JSON, atomically.
void settings_json_write(const std::string& name, const NSAny& dict);
