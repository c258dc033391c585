#pragma once
// UTF-8 checks and UTF-16 measures of strings held as UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

// Well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool ns_utf8_is_valid(std::string_view text);
// The length in UTF-16 code units, as the platform counts a string.
size_t ns_utf16_length(std::string_view text);
// Decodes the code points of well-formed UTF-8 (ill-formed bytes decode as U+FFFD).
std::u32string ns_utf8_decode(std::string_view text);
std::string ns_utf8_encode(const std::u32string& points);
// The text itself when it is well-formed, else with every ill-formed
// sequence replaced by U+FFFD.
std::string ns_utf8_repaired(std::string text);
// UTF-16 code units as UTF-8; a lone surrogate becomes U+FFFD.
std::string ns_utf16_to_utf8(const std::u16string& units);
std::string ns_utf8_encode(char32_t point);
