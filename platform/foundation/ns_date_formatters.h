#pragma once
// Dates as text: a fixed-format formatter (the POSIX locale's digits, one
// time zone given as seconds from GMT) and a relative-time formatter
// ("5 minutes ago") in English. Neither follows the user's locale.
//
//   NSDateFormatter f;
//   f.setTimeZoneSecondsFromGMT(0);
//   f.setDateFormat("yyyy-MM-dd HH:mm:ss");
//   NSAny date = f.dateFromString("2020-01-02 03:04:05");   // nil when the text does not fit
//   NSRelativeDateTimeFormatter().localizedStringForDate(date, NSDate::date());   // "3 years ago"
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

class NSRelativeDateTimeFormatter {
 public:
  // How far `date` lies from `reference`, in the largest whole unit:
  // "now" within a second, "12 seconds ago", "1 minute ago", "3 hours
  // ago", "2 days ago", "1 week ago", "4 months ago", "2 years ago", or
  // "in 5 minutes" for a date after the reference. "" when either is not a date.
  std::string localizedStringForDate(const NSAny& date, const NSAny& reference) const;
};
