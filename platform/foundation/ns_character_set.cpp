#include "platform/foundation/ns_character_set.h"

#include <locale.h>
#include <wctype.h>

#include "platform/foundation/ns_utf8.h"

namespace {

// Character classes come from the C library's built-in UTF-8 locale, which
// does not depend on the process locale.
locale_t unicode_locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return loc;
}

bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x3000; }
bool is_newline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_mark(char32_t c) {
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}
bool is_letter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return iswalpha_l(static_cast<wint_t>(c), unicode_locale()) || is_mark(c);
}

}  // namespace

NSCharacterSet NSCharacterSet::whitespaceCharacterSet() { return NSCharacterSet(Kind::Whitespace); }
NSCharacterSet NSCharacterSet::whitespaceAndNewlineCharacterSet() { return NSCharacterSet(Kind::WhitespaceAndNewline); }
NSCharacterSet NSCharacterSet::newlineCharacterSet() { return NSCharacterSet(Kind::Newline); }
NSCharacterSet NSCharacterSet::alphanumericCharacterSet() { return NSCharacterSet(Kind::Alphanumeric); }
NSCharacterSet NSCharacterSet::letterCharacterSet() { return NSCharacterSet(Kind::Letter); }
NSCharacterSet NSCharacterSet::decimalDigitCharacterSet() { return NSCharacterSet(Kind::DecimalDigit); }

NSCharacterSet NSCharacterSet::characterSetWithCharactersInString(std::string_view characters) {
  NSCharacterSet set(Kind::Listed);
  set.listed_ = ns_utf8_decode(characters);
  return set;
}

NSCharacterSet NSCharacterSet::invertedSet() const {
  NSCharacterSet set = *this;
  set.inverted_ = !inverted_;
  return set;
}

bool NSCharacterSet::characterIsMember(char32_t c) const {
  bool member = false;
  switch (kind_) {
    case Kind::Whitespace: member = is_space(c); break;
    case Kind::WhitespaceAndNewline: member = is_space(c) || is_newline(c); break;
    case Kind::Newline: member = is_newline(c); break;
    case Kind::Alphanumeric:
      member = is_letter(c) || is_digit(c) || (c >= 0x80 && iswalnum_l(static_cast<wint_t>(c), unicode_locale()));
      break;
    case Kind::Letter: member = is_letter(c); break;
    case Kind::DecimalDigit: member = is_digit(c) || (c >= 0x80 && iswdigit_l(static_cast<wint_t>(c), unicode_locale())); break;
    case Kind::Listed: member = listed_.find(c) != std::u32string::npos; break;
  }
  return member != inverted_;
}
