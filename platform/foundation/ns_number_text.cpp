#include "platform/foundation/ns_number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool num_is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool num_is_digit(char c) { return c >= '0' && c <= '9'; }

size_t skip_space(std::string_view t, size_t i) {
  while (i < t.size() && num_is_space(t[i])) ++i;
  return i;
}

// The leading decimal number of the text ("-12.5e3" of "-12.5e3xyz"), or
// empty when the text does not start with one.
std::string_view decimal_prefix(std::string_view t) {
  size_t start = skip_space(t, 0);
  size_t i = start;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && num_is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && num_is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return {};
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    if (j < t.size() && num_is_digit(t[j])) {
      while (j < t.size() && num_is_digit(t[j])) ++j;
      i = j;
    }
  }
  return t.substr(start, i - start);
}

// Whether an out-of-range decimal overflowed (true) or underflowed (false).
bool decimal_overflowed(std::string_view num) {
  long magnitude = 0;  // digits before the point, after leading zeros
  size_t i = 0;
  if (i < num.size() && (num[i] == '+' || num[i] == '-')) ++i;
  while (i < num.size() && num[i] == '0') ++i;
  while (i < num.size() && num_is_digit(num[i])) ++i, ++magnitude;
  if (magnitude == 0) magnitude = -1;
  size_t e = num.find_first_of("eE");
  if (e != std::string_view::npos) {
    long exp = 0;
    auto [p, ec] = std::from_chars(num.data() + e + 1 + (num[e + 1] == '+'), num.data() + num.size(), exp);
    (void)p;
    if (ec == std::errc::result_out_of_range) exp = num[e + 1] == '-' ? -100000 : 100000;
    magnitude += exp;
  }
  return magnitude > 0;
}

}  // namespace

int64_t ns_text_long_long_value(std::string_view t) {
  size_t i = skip_space(t, 0);
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  bool saturated = false;
  for (; i < t.size() && num_is_digit(t[i]); ++i) {
    if (saturated) continue;
    uint64_t d = static_cast<uint64_t>(t[i] - '0');
    if (magnitude > (limit - d) / 10) {
      magnitude = limit;
      saturated = true;
    } else {
      magnitude = magnitude * 10 + d;
    }
  }
  if (negative) return magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

int32_t ns_text_int_value(std::string_view t) {
  int64_t v = ns_text_long_long_value(t);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

double ns_text_double_value(std::string_view t) {
  std::string_view num = decimal_prefix(t);
  if (num.empty()) return 0.0;
  bool negative = num[0] == '-';
  std::string_view body = (num[0] == '-' || num[0] == '+') ? num.substr(1) : num;
  double value = 0.0;
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  (void)p;
  if (ec == std::errc::result_out_of_range) {
    value = decimal_overflowed(body) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

float ns_text_float_value(std::string_view t) { return ns_double_to_float(ns_text_double_value(t)); }

bool ns_text_bool_value(std::string_view t) {
  size_t i = skip_space(t, 0);
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  while (i < t.size() && t[i] == '0') ++i;
  if (i >= t.size()) return false;
  char c = t[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string ns_double_text(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (value == 0.0) return std::signbit(value) ? "-0" : "0";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return std::string(buf, end);
}

std::string ns_float_text(float value) {
  if (std::isnan(value) || std::isinf(value) || value == 0.0f) return ns_double_text(value);
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return std::string(buf, end);
}

int32_t ns_double_to_int32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int64_t ns_double_to_int64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

uint64_t ns_double_to_uint64(double v) {
  if (std::isnan(v) || v <= 0.0) return v <= -1.0 ? static_cast<uint64_t>(ns_double_to_int64(v)) : 0;
  if (v >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(v);
}

float ns_double_to_float(double v) {
  if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
  if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}
