#pragma once
// A range of UTF-16 code units (or glyphs) in a string, as text APIs count.
#include <cstddef>

struct NSRange {
  size_t location = 0;
  size_t length = 0;
  size_t end() const { return location + length; }
  bool operator==(const NSRange&) const = default;
};

inline constexpr NSRange NSMakeRange(size_t location, size_t length) { return {location, length}; }
