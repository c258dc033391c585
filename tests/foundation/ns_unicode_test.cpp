// User-perceived characters and canonical equality across scripts.
#include <gtest/gtest.h>

#include "platform/foundation/ns_unicode.h"
#include "platform/foundation/ns_utf8.h"

namespace {

struct Text {
  const char* what;
  const char* text;
  size_t characters;
  // UTF-16 range of the last character.
  NSRange last;
};

TEST(NSUnicode, CountsAndCutsGraphemeClusters) {
  const Text cases[] = {
      {"empty", "", 0, {0, 0}},
      {"ascii", "cat", 3, {2, 1}},
      {"precomposed e acute", "caf\u00e9", 4, {3, 1}},
      {"e and a combining acute", "cafe\u0301", 4, {3, 2}},
      {"two combining marks", "o\u0308\u0304", 1, {0, 3}},
      {"emoji outside the BMP", "ok\U0001F44D", 3, {2, 2}},
      {"emoji with skin tone", "\U0001F44D\U0001F3FD", 1, {0, 4}},
      {"family ZWJ sequence", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 1, {0, 8}},
      {"flag", "\U0001F1EB\U0001F1F7", 1, {0, 4}},
      {"Devanagari conjunct (ICU keeps it whole)", "\u0915\u094D\u0937", 1, {0, 3}},
      {"Hangul jamo syllable", "\u1100\u1161\u11A8", 1, {0, 3}},
      {"Thai with a vowel mark", "\u0E01\u0E34", 1, {0, 2}},
      {"zero-width space stands alone", "\u200B\u0301", 2, {1, 1}},
      {"CR LF is one", "a\r\n", 2, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ns_composed_character_count(c.text), c.characters);
    size_t units = ns_utf16_length(c.text);
    if (units) {
      EXPECT_EQ(ns_composed_character_range(c.text, units - 1), c.last);
    }
    std::string joined;
    for (const auto& part : ns_composed_characters(c.text)) joined += part;
    EXPECT_EQ(joined, c.text);
    EXPECT_EQ(ns_composed_characters(c.text).size(), c.characters);
  }
  EXPECT_EQ(ns_composed_character_range("ab", 7), NSMakeRange(2, 0));
  // Ill-formed bytes count as one replacement character each.
  EXPECT_EQ(ns_composed_character_count("a\xff" "b"), 3u);
}

TEST(NSUnicode, EqualityIsCanonicalNotCompatible) {
  struct Pair {
    const char *a, *b;
    bool equal;
  } pairs[] = {
      {"caf\u00e9", "cafe\u0301", true},
      {"\u00c5", "A\u030a", true},                      // A with ring
      {"\u212b", "\u00c5", true},                       // the angstrom sign is canonically A with ring
      {"q\u0307\u0323", "q\u0323\u0307", true},         // marks of different classes reorder
      {"\uac01", "\u1100\u1161\u11a8", true},           // Hangul syllable and its jamo
      {"\ufb01", "fi", false},                          // ligature: compatibility only
      {"e", "\u00e9", false},
      {"Cat", "cat", false},
      {"", "", true},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(std::string(p.a) + " / " + p.b);
    EXPECT_EQ(ns_canonically_equal(p.a, p.b), p.equal);
    EXPECT_EQ(ns_canonically_equal(p.b, p.a), p.equal);
  }
}

}  // namespace
