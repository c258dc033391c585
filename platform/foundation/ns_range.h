#pragma once
// NSRange: a run of positions (characters, bytes, glyphs or indexes).
#include <cstddef>

struct NSRange {
  size_t location = 0;
  size_t length = 0;
  size_t end() const { return location + length; }
  bool operator==(const NSRange&) const = default;
};
inline NSRange NSMakeRange(size_t location, size_t length) { return {location, length}; }
