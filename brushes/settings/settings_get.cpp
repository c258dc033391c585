#include "brushes/settings/settings_get.h"

bool settings_get_bool(const NSAny& settings, std::string_view key, bool defaultValue) {
  NSAny value = settings.objectForKey(key);
  return value.isNil() ? defaultValue : value.boolValue();
}

float settings_get_float(const NSAny& settings, std::string_view key, float defaultValue) {
  NSAny value = settings.objectForKey(key);
  return value.isNil() ? defaultValue : value.floatValue();
}

int settings_get_int(const NSAny& settings, std::string_view key, int defaultValue) {
  NSAny value = settings.objectForKey(key);
  return value.isNil() ? defaultValue : value.intValue();
}

NSAny settings_get_dictionary(const NSAny& settings, std::string_view key) {
  NSAny value = settings.objectForKey(key);
  if (value.isNilOrNull()) return NSAny();
  NSAny out = NSAny::dictionary();
  out.addEntriesFromDictionary(value);
  return out;
}

NSAny settings_get_object(const NSAny& settings, std::string_view key, const NSAny& defaultValue) {
  NSAny value = settings.objectForKey(key);
  return value.isNil() ? defaultValue : value;
}
