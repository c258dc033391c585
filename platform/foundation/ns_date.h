#pragma once
// Wall-clock dates. NSAny holds a date as seconds since 2001-01-01 UTC (the
// reference date); these give the current time in both reckonings.
//
//   NSAny now = NSDate::date();
//   double t70 = NSDate::timeIntervalSince1970();             // like time()
//   double t01 = NSDate::timeIntervalSinceReferenceDate();
//
// While a virtual process clock is installed (platform/base/im_clock.h),
// the wall clock reads NSDate::kVirtualEpoch1970 plus the virtual clock, so
// tests see repeatable dates that move with their clock.
#include "platform/foundation/ns_any.h"

class NSDate {
 public:
  static constexpr double kReferenceDateSince1970 = 978307200.0;
  static constexpr double kVirtualEpoch1970 = 1700000000.0;  // 2023-11-14 22:13:20 UTC

  static double timeIntervalSince1970();
  static double timeIntervalSinceReferenceDate() { return timeIntervalSince1970() - kReferenceDateSince1970; }
  static NSAny date() { return NSAny::date(timeIntervalSinceReferenceDate()); }
  static NSAny dateWithTimeIntervalSinceNow(double seconds) {
    return NSAny::date(timeIntervalSinceReferenceDate() + seconds);
  }
  static NSAny dateWithTimeIntervalSince1970(double seconds) { return NSAny::dateWithTimeIntervalSince1970(seconds); }
  static NSAny dateWithTimeIntervalSinceReferenceDate(double seconds) { return NSAny::date(seconds); }
  // Seconds from `since` to `date` (both dates).
  static double timeIntervalSinceDate(const NSAny& date, const NSAny& since) {
    return date.timeIntervalSinceReferenceDate() - since.timeIntervalSinceReferenceDate();
  }
  static NSComparisonResult compare(const NSAny& a, const NSAny& b);
};
