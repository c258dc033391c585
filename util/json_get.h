#pragma once
// Typed readers of untyped JSON values. They never fail: a nil or
// non-dictionary `dict`, a missing key, NSNull or a value of the wrong kind
// all give the caller's default.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/ns_any.h"

// A number gives its text ("5"), a string itself.
std::string json_get_string(const NSDictionary& dict, std::string_view key, const std::string& def);
// The same with a nil default: the string value, or nil.
NSAny json_get_string(const NSDictionary& dict, std::string_view key, std::nullptr_t def);
// A number gives its bool value (non-zero); a string is true for exactly
// "true", "YES" or "1" and false otherwise.
bool json_get_bool(const NSDictionary& dict, std::string_view key, bool def);
// A number gives its 32-bit int value (3.9 gives 3); a string its leading
// integer ("12ab" gives 12).
int32_t json_get_int(const NSDictionary& dict, std::string_view key, int32_t def);
// A number gives its unsigned 64-bit value; a string its signed 64-bit
// value, taken as unsigned.
uint64_t json_get_uint64(const NSDictionary& dict, std::string_view key, uint64_t def);
// A number or a string gives its float value.
float json_get_float(const NSDictionary& dict, std::string_view key, float def);
// The value when it is an array (a dictionary), else the default.
NSArray json_get_array(const NSDictionary& dict, std::string_view key, const NSArray& def = NSAny());
NSDictionary json_get_dictionary(const NSDictionary& dict, std::string_view key,
                                 const NSDictionary& def = NSAny());
