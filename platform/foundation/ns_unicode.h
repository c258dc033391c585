#pragma once
// User-perceived characters and canonical equality of UTF-8 strings, over
// ICU: a "composed character" is an extended grapheme cluster (an emoji
// sequence, a letter with its combining marks), and two strings are equal
// when their canonical decompositions (NFD) are. Ranges count UTF-16 units,
// as the platform's text ranges do.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/ns_range.h"

// The number of grapheme clusters of the text.
size_t ns_composed_character_count(std::string_view text);
// The grapheme cluster that holds the UTF-16 unit at `index` (an empty
// range at the end for an index at or past the end).
NSRange ns_composed_character_range(std::string_view text, size_t index);
// The text cut into grapheme clusters, in order.
std::vector<std::string> ns_composed_characters(std::string_view text);
// Whether the two texts are canonically equivalent ("é" equals "e" + U+0301).
bool ns_canonically_equal(std::string_view a, std::string_view b);
