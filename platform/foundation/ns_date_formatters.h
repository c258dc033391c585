#pragma once
// Dates as text in a fixed format: the POSIX locale's digits and one time
// zone given as seconds from GMT, never the user's locale. (Relative times,
// "5 minutes ago", are NSRelativeDateTimeFormatter in ns_formatters.h.)
//
//   NSDateFormatter f;
//   f.setTimeZoneSecondsFromGMT(0);
//   f.setDateFormat("yyyy-MM-dd HH:mm:ss");
//   NSAny date = f.dateFromString("2020-01-02 03:04:05");   // nil when the text does not fit
#include <string>
#include <string_view>

#include "platform/foundation/ns_any.h"

class NSDateFormatter {
 public:
  // Fields "yyyy" (year), "MM", "dd", "HH" (0-23), "mm", "ss"; any other
  // character, and text in single quotes, stands for itself.
  void setDateFormat(std::string format) { format_ = std::move(format); }
  const std::string& dateFormat() const { return format_; }
  void setTimeZoneSecondsFromGMT(int seconds) { zone_ = seconds; }
  int timeZoneSecondsFromGMT() const { return zone_; }
  // Kept for callers that name it; digits are always ASCII.
  void setLocaleIdentifier(std::string identifier) { locale_ = std::move(identifier); }
  const std::string& localeIdentifier() const { return locale_; }

  // The date the whole text names, or nil (a text that does not fit the
  // format, or a field out of range such as month 13 or 30 February).
  NSAny dateFromString(std::string_view text) const;
  // "" for anything not a date.
  std::string stringFromDate(const NSAny& date) const;

 private:
  std::string format_;
  std::string locale_ = "en_US_POSIX";
  int zone_ = 0;
};
