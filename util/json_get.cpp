#include "util/json_get.h"

std::string json_get_string(const NSDictionary& dict, std::string_view key, const std::string& def) {
  const NSAny v = dict.objectForKey(key);
  if (v.isString()) return v.string();
  if (v.isNumber()) return v.stringValue();
  return def;
}

NSAny json_get_string(const NSDictionary& dict, std::string_view key, std::nullptr_t) {
  const NSAny v = dict.objectForKey(key);
  if (v.isString()) return v;
  if (v.isNumber()) return NSAny(v.stringValue());
  return NSAny();
}

bool json_get_bool(const NSDictionary& dict, std::string_view key, bool def) {
  const NSAny v = dict.objectForKey(key);
  if (v.isNumber()) return v.boolValue();
  if (v.isString()) {
    const std::string& s = v.string();
    return s == "true" || s == "YES" || s == "1";
  }
  return def;
}

int32_t json_get_int(const NSDictionary& dict, std::string_view key, int32_t def) {
  const NSAny v = dict.objectForKey(key);
  return v.isNumber() || v.isString() ? v.intValue() : def;
}

uint64_t json_get_uint64(const NSDictionary& dict, std::string_view key, uint64_t def) {
  const NSAny v = dict.objectForKey(key);
  if (v.isNumber()) return v.unsignedLongLongValue();
  if (v.isString()) return static_cast<uint64_t>(v.longLongValue());
  return def;
}

float json_get_float(const NSDictionary& dict, std::string_view key, float def) {
  const NSAny v = dict.objectForKey(key);
  return v.isNumber() || v.isString() ? v.floatValue() : def;
}

NSArray json_get_array(const NSDictionary& dict, std::string_view key, const NSArray& def) {
  const NSAny v = dict.objectForKey(key);
  return v.isArray() ? v : def;
}

NSDictionary json_get_dictionary(const NSDictionary& dict, std::string_view key, const NSDictionary& def) {
  const NSAny v = dict.objectForKey(key);
  return v.isDictionary() ? v : def;
}
