#include "platform/foundation/ns_string.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "platform/foundation/ns_utf8.h"

namespace {

// Unicode character classes and case mapping come from the C library's
// built-in UTF-8 locale (independent of the process locale).
locale_t string_unicode_locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return loc;
}

char32_t fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), string_unicode_locale()));
}

char32_t upper(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), string_unicode_locale()));
}

bool string_is_digit(char32_t c) { return c >= '0' && c <= '9'; }

NSComparisonResult order(auto a, auto b) {
  return a < b ? NSOrderedAscending : a > b ? NSOrderedDescending : NSOrderedSame;
}

// Compares the digit runs starting at a[i] and b[j] by value; advances both.
NSComparisonResult compare_numbers(const std::u32string& a, size_t& i, const std::u32string& b, size_t& j) {
  while (i < a.size() && a[i] == '0' && i + 1 < a.size() && string_is_digit(a[i + 1])) ++i;
  while (j < b.size() && b[j] == '0' && j + 1 < b.size() && string_is_digit(b[j + 1])) ++j;
  size_t ei = i, ej = j;
  while (ei < a.size() && string_is_digit(a[ei])) ++ei;
  while (ej < b.size() && string_is_digit(b[ej])) ++ej;
  NSComparisonResult r = order(ei - i, ej - j);  // more digits: larger
  for (size_t k = 0; r == NSOrderedSame && k < ei - i; ++k) r = order(a[i + k], b[j + k]);
  i = ei;
  j = ej;
  return r;
}

std::string_view trim_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

size_t NSString::length(std::string_view s) { return ns_utf16_length(s); }

char16_t NSString::characterAtIndex(std::string_view s, size_t index) {
  size_t unit = 0;
  for (char32_t p : ns_utf8_decode(s)) {
    if (p >= 0x10000) {
      char32_t v = p - 0x10000;
      if (unit == index) return static_cast<char16_t>(0xD800 + (v >> 10));
      if (unit + 1 == index) return static_cast<char16_t>(0xDC00 + (v & 0x3FF));
      unit += 2;
    } else {
      if (unit == index) return static_cast<char16_t>(p);
      ++unit;
    }
  }
  return 0;
}

std::string NSString::stringByReplacingOccurrencesOfString(std::string_view s, std::string_view target,
                                                           std::string_view replacement) {
  if (target.empty()) return std::string(s);
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = s.find(target, pos)) != std::string_view::npos; pos = hit + target.size()) {
    out.append(s.substr(pos, hit - pos));
    out.append(replacement);
  }
  out.append(s.substr(pos));
  return out;
}

std::vector<std::string> NSString::componentsSeparatedByString(std::string_view s, std::string_view separator) {
  std::vector<std::string> parts;
  if (separator.empty()) return {std::string(s)};
  size_t pos = 0;
  for (size_t hit; (hit = s.find(separator, pos)) != std::string_view::npos; pos = hit + separator.size()) {
    parts.emplace_back(s.substr(pos, hit - pos));
  }
  parts.emplace_back(s.substr(pos));
  return parts;
}

std::vector<std::string> NSString::componentsSeparatedByCharactersInSet(std::string_view s, const NSCharacterSet& set) {
  std::vector<std::string> parts(1);
  for (char32_t p : ns_utf8_decode(s)) {
    if (set.characterIsMember(p)) {
      parts.emplace_back();
    } else {
      parts.back() += ns_utf8_encode(p);
    }
  }
  return parts;
}

std::string NSString::componentsJoinedByString(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

std::string NSString::stringByTrimmingCharactersInSet(std::string_view s, const NSCharacterSet& set) {
  std::u32string points = ns_utf8_decode(s);
  size_t b = 0, e = points.size();
  while (b < e && set.characterIsMember(points[b])) ++b;
  while (e > b && set.characterIsMember(points[e - 1])) --e;
  return ns_utf8_encode(points.substr(b, e - b));
}

std::string NSString::lowercaseString(std::string_view s) {
  std::u32string points = ns_utf8_decode(s);
  for (auto& p : points) p = fold(p);
  return ns_utf8_encode(points);
}

std::string NSString::uppercaseString(std::string_view s) {
  std::u32string points = ns_utf8_decode(s);
  for (auto& p : points) p = upper(p);
  return ns_utf8_encode(points);
}

NSComparisonResult NSString::compare(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return c < 0 ? NSOrderedAscending : c > 0 ? NSOrderedDescending : NSOrderedSame;
}

NSComparisonResult NSString::caseInsensitiveCompare(std::string_view a, std::string_view b) {
  return compare(lowercaseString(a), lowercaseString(b));
}

NSComparisonResult NSString::localizedStandardCompare(std::string_view as, std::string_view bs) {
  std::u32string a = ns_utf8_decode(as), b = ns_utf8_decode(bs);
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (string_is_digit(a[i]) && string_is_digit(b[j])) {
      NSComparisonResult r = compare_numbers(a, i, b, j);
      if (r != NSOrderedSame) return r;
      continue;
    }
    NSComparisonResult r = order(fold(a[i]), fold(b[j]));
    if (r != NSOrderedSame) return r;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? NSOrderedDescending : NSOrderedAscending;
  // Equal apart from case or leading zeros: fall back to an exact order.
  return compare(as, bs);
}

std::string NSString::lastPathComponent(std::string_view path) {
  path = trim_trailing_slashes(path);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string NSString::pathExtension(std::string_view path) {
  std::string last = lastPathComponent(path);
  size_t dot = last.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return last.substr(dot + 1);
}

std::string NSString::stringByDeletingLastPathComponent(std::string_view path) {
  path = trim_trailing_slashes(path);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  return std::string(trim_trailing_slashes(path.substr(0, slash)));
}

std::string NSString::stringByDeletingPathExtension(std::string_view path) {
  path = trim_trailing_slashes(path);
  std::string ext = pathExtension(path);
  if (ext.empty()) return std::string(path);
  return std::string(path.substr(0, path.size() - ext.size() - 1));
}

std::string NSString::stringByAppendingPathComponent(std::string_view path, std::string_view component) {
  while (!component.empty() && component.front() == '/') component.remove_prefix(1);
  std::string out(trim_trailing_slashes(path));
  if (out.empty()) return std::string(trim_trailing_slashes(component));
  if (out != "/") out += '/';
  out.append(component);
  return std::string(trim_trailing_slashes(out));
}

std::string NSString::stringByAppendingPathExtension(std::string_view path, std::string_view extension) {
  std::string out(trim_trailing_slashes(path));
  out += '.';
  out.append(extension);
  return out;
}

std::vector<std::string> NSString::pathComponents(std::string_view path) {
  std::vector<std::string> parts;
  if (!path.empty() && path.front() == '/') parts.emplace_back("/");
  for (auto& piece : componentsSeparatedByString(path, "/")) {
    if (!piece.empty()) parts.push_back(piece);
  }
  if (path.size() > 1 && path.back() == '/') parts.emplace_back("/");
  return parts;
}
