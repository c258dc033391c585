// Page titles: a small scanner over the markup, not a parser of the whole
// document. It skips comments and the raw-text elements (script, style)
// whose contents could hold a "<title>" that is no element.
#include "platform/web/html_title.h"

#include <algorithm>
#include <cstdint>

#include "platform/foundation/ns_utf8.h"

namespace {

constexpr size_t kSearchLimit = 1 << 20;
constexpr size_t kTitleLimit = 1024;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Where `needle` (lower case) starts at or after `from`, ignoring case.
size_t findNoCase(std::string_view text, std::string_view needle, size_t from) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (size_t i = from; i + needle.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && lower(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// The lower-case tag name of a start tag at `at` (text[at] == '<'), or "".
std::string tagName(std::string_view text, size_t at) {
  std::string name;
  for (size_t i = at + 1; i < text.size() && name.size() < 16; ++i) {
    const char c = lower(text[i]);
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) break;
    name += c;
  }
  return name;
}

// Where the closing tag `</name` ends (past its '>'), or npos.
size_t closingTagEnd(std::string_view text, const std::string& name, size_t from) {
  const size_t at = findNoCase(text, "</" + name, from);
  if (at == std::string_view::npos) return at;
  const size_t end = text.find('>', at);
  return end == std::string_view::npos ? end : end + 1;
}

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  out += ns_utf8_encode(static_cast<char32_t>(cp));
}

// Decodes the character reference at `at` (text[at] == '&') into `out`;
// returns the bytes it used, or 0 when it is none (the '&' stays as text).
size_t decodeReference(std::string_view text, size_t at, std::string& out) {
  static constexpr struct {
    std::string_view name;
    const char* text;
  } kNamed[] = {{"amp;", "&"},  {"lt;", "<"},        {"gt;", ">"},        {"quot;", "\""},
                {"apos;", "'"}, {"nbsp;", "\xC2\xA0"}, {"copy;", "\xC2\xA9"}, {"mdash;", "\xE2\x80\x94"}};
  const std::string_view rest = text.substr(at + 1);
  for (const auto& named : kNamed) {
    if (rest.substr(0, named.name.size()) == named.name) {
      out += named.text;
      return named.name.size() + 1;
    }
  }
  if (rest.empty() || rest[0] != '#') return 0;
  const bool hex = rest.size() > 1 && lower(rest[1]) == 'x';
  size_t i = hex ? 2 : 1;
  uint32_t cp = 0;
  const size_t digitsFrom = i;
  for (; i < rest.size() && i < digitsFrom + 8; ++i) {
    const char c = lower(rest[i]);
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) break;
    cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
  }
  if (i == digitsFrom) return 0;
  appendUtf8(out, cp);
  if (i < rest.size() && rest[i] == ';') ++i;
  return i + 1;
}

std::string decodeAndCollapse(std::string_view raw) {
  std::string decoded;  // references first, so that a written-out space collapses too
  for (size_t i = 0; i < raw.size() && decoded.size() < 4 * kTitleLimit;) {
    const size_t used = raw[i] == '&' ? decodeReference(raw, i, decoded) : 0;
    if (used == 0) decoded += raw[i];
    i += std::max<size_t>(used, 1);
  }
  std::string out;
  bool pendingSpace = false;
  for (char c : decoded) {
    if (out.size() >= kTitleLimit) break;
    if (isSpace(c)) {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += c;
  }
  if (out.size() > kTitleLimit) out.resize(kTitleLimit);
  // Never end inside a UTF-8 sequence.
  size_t cut = out.size();
  while (cut > 0 && (static_cast<unsigned char>(out[cut - 1]) & 0xC0) == 0x80) --cut;
  if (cut > 0 && static_cast<unsigned char>(out[cut - 1]) >= 0xC0) {
    const unsigned char lead = static_cast<unsigned char>(out[cut - 1]);
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (out.size() - (cut - 1) < need) out.resize(cut - 1);
  }
  return out;
}

}  // namespace

std::string html_title(std::string_view html) {
  const std::string_view text = html.substr(0, std::min(html.size(), kSearchLimit));
  size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    if (text.substr(at, 4) == "<!--") {
      const size_t end = text.find("-->", at + 4);
      if (end == std::string_view::npos) return "";
      at = end + 3;
      continue;
    }
    const std::string name = tagName(text, at);
    const size_t tagEnd = text.find('>', at);
    if (tagEnd == std::string_view::npos) return "";
    if (name == "script" || name == "style" || name == "title") {
      const size_t close = findNoCase(text, "</" + name, tagEnd + 1);
      if (name == "title") {
        return decodeAndCollapse(text.substr(tagEnd + 1, (close == std::string_view::npos ? text.size() : close) -
                                                              (tagEnd + 1)));
      }
      at = closingTagEnd(text, name, tagEnd + 1);
      if (at == std::string_view::npos) return "";
      continue;
    }
    at = tagEnd + 1;
  }
  return "";
}
