#pragma once
// Number and byte-count formatters with a fixed English (United States)
// locale: "," groups thousands and "." starts the fraction.
//
//   NSNumberFormatter f;                       // decimal style
//   f.stringFromNumber(NSAny(1234567.891));    // "1,234,567.891"
//   f.numberFromString("12,345");              // integer 12345; nil for "12a"
//   NSByteCountFormatter::stringFromByteCount(1500000, NSByteCountFormatterCountStyleFile);   // "1.5 MB"
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/ns_any.h"

enum NSNumberFormatterStyle { NSNumberFormatterNoStyle = 0, NSNumberFormatterDecimalStyle = 1 };

class NSNumberFormatter {
 public:
  NSNumberFormatter() { setNumberStyle(NSNumberFormatterDecimalStyle); }

  // Decimal: grouping, at most 3 fraction digits. None: no grouping, no fraction.
  void setNumberStyle(NSNumberFormatterStyle style);
  NSNumberFormatterStyle numberStyle() const { return style_; }
  void setMaximumFractionDigits(int digits) { maxFraction_ = digits < 0 ? 0 : digits > 20 ? 20 : digits; }
  void setMinimumFractionDigits(int digits) { minFraction_ = digits < 0 ? 0 : digits > 20 ? 20 : digits; }
  void setUsesGroupingSeparator(bool uses) { grouping_ = uses; }
  int maximumFractionDigits() const { return maxFraction_; }
  int minimumFractionDigits() const { return minFraction_; }
  bool usesGroupingSeparator() const { return grouping_; }

  // The number as text (rounded half to even); "" for anything not a number.
  std::string stringFromNumber(const NSAny& number) const;
  // The whole text as a number (surrounding spaces allowed): an integer
  // when it has no fraction and fits 64 bits, else a float; nil otherwise.
  NSAny numberFromString(std::string_view text) const;

  static std::string localizedStringFromNumber(const NSAny& number, NSNumberFormatterStyle style);

 private:
  NSNumberFormatterStyle style_ = NSNumberFormatterDecimalStyle;
  int maxFraction_ = 3;
  int minFraction_ = 0;
  bool grouping_ = true;
};

enum NSByteCountFormatterCountStyle {
  NSByteCountFormatterCountStyleFile = 0,     // 1000 bytes to the KB
  NSByteCountFormatterCountStyleMemory = 1,   // 1024 bytes to the KB
  NSByteCountFormatterCountStyleDecimal = 2,  // as File
  NSByteCountFormatterCountStyleBinary = 3,   // as Memory
};

class NSByteCountFormatter {
 public:
  // "Zero KB", "1 byte", "999 bytes", "2 KB", "1.5 MB", "1.23 GB": KB
  // without a fraction, MB with one digit, larger units with two, trailing
  // zeros dropped.
  static std::string stringFromByteCount(int64_t byteCount,
                                         NSByteCountFormatterCountStyle style = NSByteCountFormatterCountStyleFile);
};

// How long ago (or how far ahead) a time lies, in the largest whole unit:
// "now" within a second, else "3 seconds ago", "1 minute ago", "in 2 hours",
// then days, weeks, months (30 days) and years (365 days).
class NSRelativeDateTimeFormatter {
 public:
  // `seconds` from the reference time to the date (negative: in the past).
  static std::string localizedStringFromTimeInterval(double seconds);
  static std::string localizedStringForDate(const NSAny& date, const NSAny& referenceDate);
};
