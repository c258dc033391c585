#pragma once
// NSString: the platform's string methods as static functions over UTF-8
// std::string (a string is a value here, not an object).
//
//   NSString::stringWithFormat("%@-preset", tool)      // see ns_format.h
//   NSString::intValue("12ab")                         // 12
//   NSString::localizedStandardCompare("Sketch 2", "Sketch 10")  // NSOrderedAscending
//   NSString::stringByAppendingPathComponent(dir, "settings.json")
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/ns_character_set.h"
#include "platform/foundation/ns_format.h"
#include "platform/foundation/ns_number_text.h"

class NSString {
 public:
  template <class... Args>
  static std::string stringWithFormat(std::string_view format, const Args&... args) {
    return ns_format(format, args...);
  }

  // Number readings (leading spaces, sign and digits; see ns_number_text.h).
  static int32_t intValue(std::string_view s) { return ns_text_int_value(s); }
  static int64_t integerValue(std::string_view s) { return ns_text_long_long_value(s); }
  static int64_t longLongValue(std::string_view s) { return ns_text_long_long_value(s); }
  static float floatValue(std::string_view s) { return ns_text_float_value(s); }
  static double doubleValue(std::string_view s) { return ns_text_double_value(s); }
  static bool boolValue(std::string_view s) { return ns_text_bool_value(s); }

  // Length in UTF-16 code units.
  static size_t length(std::string_view s);
  // The UTF-16 code unit at an index (0 when out of range).
  static char16_t characterAtIndex(std::string_view s, size_t index);

  static bool hasPrefix(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
  static bool hasSuffix(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
  }
  // Byte offset of the first occurrence, or NSNotFound-like npos.
  static size_t rangeOfString(std::string_view s, std::string_view target) { return s.find(target); }
  static bool containsString(std::string_view s, std::string_view target) {
    return s.find(target) != std::string_view::npos;
  }
  static std::string stringByReplacingOccurrencesOfString(std::string_view s, std::string_view target,
                                                          std::string_view replacement);
  static std::vector<std::string> componentsSeparatedByString(std::string_view s, std::string_view separator);
  static std::vector<std::string> componentsSeparatedByCharactersInSet(std::string_view s, const NSCharacterSet& set);
  static std::string componentsJoinedByString(const std::vector<std::string>& parts, std::string_view separator);
  static std::string stringByTrimmingCharactersInSet(std::string_view s, const NSCharacterSet& set);

  // Case mapping and comparison (Unicode simple case folding for Latin,
  // Greek and Cyrillic letters; other characters compare as they are).
  static std::string lowercaseString(std::string_view s);
  static std::string uppercaseString(std::string_view s);
  static NSComparisonResult compare(std::string_view a, std::string_view b);
  static NSComparisonResult caseInsensitiveCompare(std::string_view a, std::string_view b);
  // Finder-like order: case-insensitive, runs of digits compared by value
  // ("Sketch 2" before "Sketch 10").
  static NSComparisonResult localizedStandardCompare(std::string_view a, std::string_view b);

  // Paths.
  static std::string lastPathComponent(std::string_view path);
  static std::string pathExtension(std::string_view path);
  static std::string stringByDeletingLastPathComponent(std::string_view path);
  static std::string stringByDeletingPathExtension(std::string_view path);
  static std::string stringByAppendingPathComponent(std::string_view path, std::string_view component);
  static std::string stringByAppendingPathExtension(std::string_view path, std::string_view extension);
  static std::vector<std::string> pathComponents(std::string_view path);
};
