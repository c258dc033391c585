#pragma once
// NSJSONSerialization: JSON text to NSAny and back.
//
//   NSErrorPtr err;
//   NSAny obj = NSJSONSerialization::JSONObjectWithData(bytes, 0, &err);   // nil + err on bad input
//   NSAny data = NSJSONSerialization::dataWithJSONObject(obj, 0);          // compact
//   std::string text = NSJSONSerialization::stringWithJSONObject(
//       obj, NSJSONWritingPrettyPrinted | NSJSONWritingSortedKeys);
//
// Reading: the root must be a dictionary or an array (unless fragments are
// allowed); numbers written with a point or an exponent become floats, the
// others integers; true/false become bools; null becomes NSNull.
// Dictionaries keep the order of the text (a repeated key keeps its first
// place and its last value). Nesting deeper than 512 levels, bad syntax and
// ill-formed UTF-8 give nil, an error and a log line.
//
// Writing: compact ("{"a":1}") or pretty (two-space indents, " : "); "/" is
// written as "\/" unless NSJSONWritingWithoutEscapingSlashes. Floats keep a
// point ("2.0") so they read back as floats. NaN or infinite numbers, and
// values JSON cannot hold (data, dates, objects, nil) give nil and an error.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_error.h"

using NSJSONReadingOptions = unsigned;
inline constexpr NSJSONReadingOptions NSJSONReadingMutableContainers = 1u << 0;  // always the case here
inline constexpr NSJSONReadingOptions NSJSONReadingMutableLeaves = 1u << 1;      // always the case here
inline constexpr NSJSONReadingOptions NSJSONReadingFragmentsAllowed = 1u << 2;

using NSJSONWritingOptions = unsigned;
inline constexpr NSJSONWritingOptions NSJSONWritingPrettyPrinted = 1u << 0;
inline constexpr NSJSONWritingOptions NSJSONWritingSortedKeys = 1u << 1;
inline constexpr NSJSONWritingOptions NSJSONWritingFragmentsAllowed = 1u << 2;
inline constexpr NSJSONWritingOptions NSJSONWritingWithoutEscapingSlashes = 1u << 3;

class NSJSONSerialization {
 public:
  static constexpr int kMaxDepth = 512;

  // `data` is an NSAny holding data (anything else is an error).
  static NSAny JSONObjectWithData(const NSAny& data, NSJSONReadingOptions options = 0, NSErrorPtr* error = nullptr);
  static NSAny JSONObjectWithBytes(const NSBytes& bytes, NSJSONReadingOptions options = 0,
                                   NSErrorPtr* error = nullptr);
  static NSAny JSONObjectWithString(std::string_view text, NSJSONReadingOptions options = 0,
                                    NSErrorPtr* error = nullptr);

  // Data holding the JSON text, or nil and an error.
  static NSAny dataWithJSONObject(const NSAny& obj, NSJSONWritingOptions options = 0, NSErrorPtr* error = nullptr);
  // The JSON text; "" and an error on failure.
  static std::string stringWithJSONObject(const NSAny& obj, NSJSONWritingOptions options = 0,
                                          NSErrorPtr* error = nullptr);
  // Whether dataWithJSONObject would accept the object (dictionary or array
  // root, every value writable).
  static bool isValidJSONObject(const NSAny& obj);
};
