#include "platform/foundation/ns_formatters.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/foundation/ns_number_text.h"

namespace {

std::string group_thousands(const std::string& digits) {
  std::string out;
  size_t lead = digits.size() % 3;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (i - lead) % 3 == 0 && i >= lead) out += ',';
    out += digits[i];
  }
  return out;
}

// "1234.5600" with min 1 fraction digit -> "1234.56".
std::string trim_fraction(std::string text, int minFraction) {
  size_t point = text.find('.');
  if (point == std::string::npos) return text;
  size_t keep = point + 1 + static_cast<size_t>(minFraction);
  while (text.size() > keep && text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

bool fmt_is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void NSNumberFormatter::setNumberStyle(NSNumberFormatterStyle style) {
  style_ = style;
  maxFraction_ = style == NSNumberFormatterDecimalStyle ? 3 : 0;
  minFraction_ = 0;
  grouping_ = style == NSNumberFormatterDecimalStyle;
}

std::string NSNumberFormatter::stringFromNumber(const NSAny& number) const {
  if (!number.isNumber()) return "";
  std::string text;
  if (number.isInteger() || number.isBool()) {
    text = number.isUnsignedInteger() ? std::to_string(number.unsignedLongLongValue())
                                      : std::to_string(number.longLongValue());
    if (minFraction_ > 0) text += "." + std::string(static_cast<size_t>(minFraction_), '0');
  } else {
    double v = number.doubleValue();
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "\xE2\x88\x9E" : "-\xE2\x88\x9E";
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", maxFraction_, v);
    text = trim_fraction(buf, minFraction_);
  }
  bool negative = !text.empty() && text[0] == '-';
  std::string body = negative ? text.substr(1) : text;
  if (negative && body.find_first_not_of("0.") == std::string::npos) negative = false;  // no "-0"
  size_t point = body.find('.');
  std::string whole = body.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : body.substr(point);
  return (negative ? "-" : "") + (grouping_ ? group_thousands(whole) : whole) + fraction;
}

NSAny NSNumberFormatter::numberFromString(std::string_view text) const {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::string plain;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) plain += text[i++];
  size_t digits = 0;
  bool fraction = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (fmt_is_digit(c)) {
      plain += c;
      ++digits;
    } else if (c == ',' && grouping_ && !fraction && digits > 0 && i + 1 < text.size() && fmt_is_digit(text[i + 1])) {
      continue;
    } else if (c == '.' && !fraction && (style_ == NSNumberFormatterDecimalStyle || maxFraction_ > 0)) {
      fraction = true;
      plain += c;
    } else {
      return {};
    }
  }
  if (digits == 0) return {};
  if (!fraction) {
    std::string magnitude = plain[0] == '-' || plain[0] == '+' ? plain.substr(1) : plain;
    size_t firstNonZero = magnitude.find_first_not_of('0');
    size_t significant = firstNonZero == std::string::npos ? 0 : magnitude.size() - firstNonZero;
    if (significant < 19) return NSAny::integer(ns_text_long_long_value(plain));
  }
  return NSAny::real(ns_text_double_value(plain));
}

std::string NSNumberFormatter::localizedStringFromNumber(const NSAny& number, NSNumberFormatterStyle style) {
  NSNumberFormatter f;
  f.setNumberStyle(style);
  return f.stringFromNumber(number);
}

std::string NSByteCountFormatter::stringFromByteCount(int64_t byteCount, NSByteCountFormatterCountStyle style) {
  if (byteCount == 0) return "Zero KB";
  bool binary = style == NSByteCountFormatterCountStyleMemory || style == NSByteCountFormatterCountStyleBinary;
  double base = binary ? 1024.0 : 1000.0;
  uint64_t magnitude = byteCount < 0 ? 0 - static_cast<uint64_t>(byteCount) : static_cast<uint64_t>(byteCount);
  std::string sign = byteCount < 0 ? "-" : "";
  NSNumberFormatter f;
  if (static_cast<double>(magnitude) < base) {
    return sign + f.stringFromNumber(NSAny::unsignedInteger(magnitude)) + (magnitude == 1 ? " byte" : " bytes");
  }
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  static const int kDigits[] = {0, 1, 2, 2, 2, 2};
  double value = static_cast<double>(magnitude) / base;
  size_t unit = 0;
  for (;;) {
    double scale = std::pow(10.0, kDigits[unit]);
    double rounded = std::nearbyint(value * scale) / scale;  // the current rounding mode: half to even
    if (rounded < 1000.0 || unit + 1 == std::size(kUnits)) break;
    value /= base;
    ++unit;
  }
  f.setMaximumFractionDigits(kDigits[unit]);
  return sign + f.stringFromNumber(NSAny(value)) + " " + kUnits[unit];
}

std::string NSRelativeDateTimeFormatter::localizedStringFromTimeInterval(double seconds) {
  static const struct {
    double seconds;
    const char* name;
  } kUnits[] = {{365 * 86400.0, "year"}, {30 * 86400.0, "month"}, {7 * 86400.0, "week"},
                {86400.0, "day"},        {3600.0, "hour"},       {60.0, "minute"}, {1.0, "second"}};
  if (!std::isfinite(seconds) || std::fabs(seconds) < 1) return "now";
  const double magnitude = std::fabs(seconds);
  for (const auto& unit : kUnits) {
    if (magnitude < unit.seconds) continue;
    const auto count = static_cast<long long>(std::floor(magnitude / unit.seconds));
    const std::string amount = std::to_string(count) + " " + unit.name + (count == 1 ? "" : "s");
    return seconds < 0 ? amount + " ago" : "in " + amount;
  }
  return "now";
}

std::string NSRelativeDateTimeFormatter::localizedStringForDate(const NSAny& date, const NSAny& referenceDate) {
  return localizedStringFromTimeInterval(date.timeIntervalSinceReferenceDate() -
                                         referenceDate.timeIntervalSinceReferenceDate());
}
