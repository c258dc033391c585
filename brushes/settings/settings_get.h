#pragma once
// Typed readers of a settings dictionary with a default. Numbers and
// numeric strings convert with the platform's rules ("7" reads 7, "YES"
// reads true); only settings_get_dictionary treats NSNull as missing.
#include <string_view>

#include "platform/foundation/ns_any.h"

// The value's boolValue when the key is present, else the default.
bool settings_get_bool(const NSAny& settings, std::string_view key, bool defaultValue);
// The value's floatValue when the key is present, else the default.
float settings_get_float(const NSAny& settings, std::string_view key, float defaultValue);
// The value's intValue when the key is present, else the default.
int settings_get_int(const NSAny& settings, std::string_view key, int defaultValue);
// A new mutable dictionary with the value's entries; nil when the key is
// missing or holds NSNull.
NSAny settings_get_dictionary(const NSAny& settings, std::string_view key);
// The value when present (of any kind, NSNull included), else the default.
NSAny settings_get_object(const NSAny& settings, std::string_view key, const NSAny& defaultValue);
