#include "platform/foundation/ns_utf8.h"

namespace {

// Decodes one code point at text[i]; returns its length in bytes, or 0 when
// the bytes there are ill-formed.
size_t decode_one(std::string_view text, size_t i, char32_t& point) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) {
    point = c;
    return 1;
  }
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (len == 0 || c > 0xF4 || i + len > text.size()) return 0;
  char32_t p = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    unsigned char cc = byte(i + k);
    if ((cc & 0xC0) != 0x80) return 0;
    p = (p << 6) | (cc & 0x3F);
  }
  static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (p < kMin[len] || p > 0x10FFFF || (p >= 0xD800 && p <= 0xDFFF)) return 0;
  point = p;
  return len;
}

}  // namespace

bool ns_utf8_is_valid(std::string_view text) {
  char32_t p;
  for (size_t i = 0; i < text.size();) {
    size_t n = decode_one(text, i, p);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::u32string ns_utf8_decode(std::string_view text) {
  std::u32string out;
  char32_t p;
  for (size_t i = 0; i < text.size();) {
    size_t n = decode_one(text, i, p);
    out += n ? p : U'\uFFFD';
    i += n ? n : 1;
  }
  return out;
}

size_t ns_utf16_length(std::string_view text) {
  size_t units = 0;
  for (char32_t p : ns_utf8_decode(text)) units += p >= 0x10000 ? 2 : 1;
  return units;
}

std::string ns_utf8_encode(char32_t p) {
  std::string out;
  if (p < 0x80) {
    out += static_cast<char>(p);
  } else if (p < 0x800) {
    out += static_cast<char>(0xC0 | (p >> 6));
    out += static_cast<char>(0x80 | (p & 0x3F));
  } else if (p < 0x10000) {
    out += static_cast<char>(0xE0 | (p >> 12));
    out += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (p & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (p >> 18));
    out += static_cast<char>(0x80 | ((p >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (p & 0x3F));
  }
  return out;
}

std::string ns_utf8_encode(const std::u32string& points) {
  std::string out;
  for (char32_t p : points) out += ns_utf8_encode(p);
  return out;
}

std::string ns_utf8_repaired(std::string text) {
  if (ns_utf8_is_valid(text)) return text;
  return ns_utf8_encode(ns_utf8_decode(text));
}

std::string ns_utf16_to_utf8(const std::u16string& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    out += ns_utf8_encode(u);
  }
  return out;
}
