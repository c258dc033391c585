// Grapheme clusters through ICU's character break iterator and canonical
// equality through its NFD normaliser, both over UTF-16 copies of the text.
#include "platform/foundation/ns_unicode.h"

#include <unicode/ubrk.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <memory>

namespace {

// The text as UTF-16; ill-formed bytes become U+FFFD.
std::u16string utf16(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
  std::u16string out(static_cast<size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), length, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
  return U_SUCCESS(status) ? out : std::u16string();
}

std::string utf8(const char16_t* units, size_t count) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8WithSub(nullptr, 0, &length, units, static_cast<int32_t>(count), 0xFFFD, nullptr, &status);
  std::string out(static_cast<size_t>(length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), length, &length, units, static_cast<int32_t>(count), 0xFFFD, nullptr, &status);
  return U_SUCCESS(status) ? out : std::string();
}

struct BreakCloser {
  void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
using Breaks = std::unique_ptr<UBreakIterator, BreakCloser>;

// A character break iterator over `units` (which must outlive it), or null.
Breaks characterBreaks(const std::u16string& units) {
  UErrorCode status = U_ZERO_ERROR;
  Breaks it(ubrk_open(UBRK_CHARACTER, "", units.data(), static_cast<int32_t>(units.size()), &status));
  return U_SUCCESS(status) ? std::move(it) : nullptr;
}

std::u16string nfd(const std::u16string& units) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* norm = unorm2_getNFDInstance(&status);
  if (U_FAILURE(status)) return units;
  int32_t length = unorm2_normalize(norm, units.data(), static_cast<int32_t>(units.size()), nullptr, 0, &status);
  std::u16string out(static_cast<size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  unorm2_normalize(norm, units.data(), static_cast<int32_t>(units.size()), out.data(), length, &status);
  return U_SUCCESS(status) ? out : units;
}

}  // namespace

size_t ns_composed_character_count(std::string_view text) {
  if (text.empty()) return 0;
  std::u16string units = utf16(text);
  Breaks it = characterBreaks(units);
  if (!it) return units.size();
  size_t count = 0;
  for (int32_t b = ubrk_next(it.get()); b != UBRK_DONE; b = ubrk_next(it.get())) ++count;
  return count;
}

NSRange ns_composed_character_range(std::string_view text, size_t index) {
  std::u16string units = utf16(text);
  if (index >= units.size()) return NSMakeRange(units.size(), 0);
  Breaks it = characterBreaks(units);
  if (!it) return NSMakeRange(index, 1);
  // ICU moves an offset inside a surrogate pair to the pair's start first.
  if (index > 0 && U16_IS_TRAIL(units[index]) && U16_IS_LEAD(units[index - 1])) --index;
  auto i = static_cast<int32_t>(index);
  int32_t start = ubrk_isBoundary(it.get(), i) ? i : ubrk_preceding(it.get(), i);
  int32_t end = ubrk_following(it.get(), i);
  return NSMakeRange(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::vector<std::string> ns_composed_characters(std::string_view text) {
  std::vector<std::string> out;
  std::u16string units = utf16(text);
  Breaks it = characterBreaks(units);
  if (!it) return out;
  int32_t from = ubrk_first(it.get());
  for (int32_t b = ubrk_next(it.get()); b != UBRK_DONE; from = b, b = ubrk_next(it.get())) {
    out.push_back(utf8(units.data() + from, static_cast<size_t>(b - from)));
  }
  return out;
}

bool ns_canonically_equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return nfd(utf16(a)) == nfd(utf16(b));
}
