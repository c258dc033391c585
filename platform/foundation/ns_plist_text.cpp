#include "platform/foundation/ns_plist_text.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/foundation/ns_civil_date.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

const int64_t kReferenceDay = ns_days_from_civil(2001, 1, 1);

// `n` digits at text[pos], then pos moves past them.
bool digits(std::string_view text, size_t& pos, size_t n, unsigned& value) {
  value = 0;
  for (size_t i = 0; i < n; ++i, ++pos) {
    if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) return false;
    value = value * 10 + static_cast<unsigned>(text[pos] - '0');
  }
  return true;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool ns_plist_date_from_iso8601(std::string_view text, double& seconds) {
  size_t pos = 0;
  unsigned year = 0, parts[5] = {1, 1, 0, 0, 0};  // month, day, hour, minute, second
  static const char kLead[5] = {'-', '-', 'T', ':', ':'};
  if (!digits(text, pos, 4, year)) return false;
  for (int i = 0; i < 5 && pos < text.size() && text[pos] == kLead[i]; ++i) {
    ++pos;
    if (!digits(text, pos, 2, parts[i])) return false;
  }
  if (pos + 1 != text.size() || text[pos] != 'Z') return false;
  const auto [month, day, hour, minute, second] = parts;
  if (month < 1 || month > 12 || day < 1 || day > ns_days_in_month(year, month)) return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  const int64_t days = ns_days_from_civil(year, month, day) - kReferenceDay;
  seconds = static_cast<double>(days * kSecondsPerDay + hour * 3600 + minute * 60 + second);
  return true;
}

bool ns_plist_date_to_iso8601(double seconds, std::string& text) {
  if (!std::isfinite(seconds)) return false;
  const double whole = std::floor(seconds);
  if (whole < -63113904000.0 || whole > 252423993599.0) return false;  // years 0001 to 9999
  const int64_t s = static_cast<int64_t>(whole);
  int64_t days = s / kSecondsPerDay, rest = s % kSecondsPerDay;
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  int64_t y = 0;
  unsigned m = 0, d = 0;
  ns_civil_from_days(days + kReferenceDay, y, m, d);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(y), m, d,
                static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                static_cast<long long>(rest % 60));
  text = buf;
  return true;
}

bool ns_plist_base64_decode(std::string_view text, NSBytes& out) {
  out.clear();
  uint32_t acc = 0;
  int bits = 0, padding = 0;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int v = base64_value(c);
    if (v < 0 || padding > 0) return false;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return padding <= 2 && bits < 6;
}

std::string ns_plist_base64_encode(const NSBytes& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}
