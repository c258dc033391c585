// Dates as text: fixed formats read and written in a given zone, texts
// that do not fit, and the relative-time wording at each unit's edges.
#include <gtest/gtest.h>

#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_date_formatters.h"

namespace {

TEST(NSDateFormatter, ReadsAndWritesItsFormat) {
  NSDateFormatter utc;
  utc.setDateFormat("yyyy-MM-dd HH:mm:ss");
  struct Case {
    const char* text;
    double since1970;  // < 0: the text does not fit
  } cases[] = {
      {"2020-01-02 03:04:05", 1577934245},
      {"1970-01-01 00:00:00", 0},
      {"2024-02-29 23:59:59", 1709251199},
      {"2020-1-2 03:04:05", 1577934245},  // one digit where two are asked
      {"2023-02-29 00:00:00", -1},        // not a leap year
      {"2020-13-01 00:00:00", -1},
      {"2020-01-02 24:00:00", -1},
      {"2020-01-02 03:04:05.123", -1},  // text left over
      {"2020-01-02", -1},
      {"", -1},
      {"20x0-01-02 03:04:05", -1},
  };
  for (const Case& c : cases) {
    const NSAny date = utc.dateFromString(c.text);
    if (c.since1970 < 0) {
      EXPECT_TRUE(date.isNil()) << c.text;
      continue;
    }
    ASSERT_TRUE(date.isDate()) << c.text;
    EXPECT_EQ(date.timeIntervalSince1970(), c.since1970) << c.text;
  }
  EXPECT_EQ(utc.stringFromDate(NSAny::dateWithTimeIntervalSince1970(1577934245.75)), "2020-01-02 03:04:05");
  EXPECT_EQ(utc.stringFromDate(NSAny("2020")), "");

  NSDateFormatter east;  // two hours east of GMT, with quoted text
  east.setTimeZoneSecondsFromGMT(7200);
  east.setDateFormat("dd.MM.yyyy 'at' HH:mm");
  const NSAny date = east.dateFromString("02.01.2020 at 05:04");
  ASSERT_TRUE(date.isDate());
  EXPECT_EQ(date.timeIntervalSince1970(), 1577934240);
  EXPECT_EQ(east.stringFromDate(date), "02.01.2020 at 05:04");
}

TEST(NSRelativeDateTimeFormatter, NamesTheLargestWholeUnit) {
  const NSAny now = NSAny::dateWithTimeIntervalSince1970(1700000000);
  struct Case {
    double secondsBefore;
    const char* text;
  } cases[] = {
      {0.4, "now"},           {1, "1 second ago"},  {59, "59 seconds ago"}, {60, "1 minute ago"},
      {7199, "1 hour ago"},   {7200, "2 hours ago"}, {86400 * 6, "6 days ago"}, {86400 * 7, "1 week ago"},
      {86400 * 45, "1 month ago"}, {86400 * 800, "2 years ago"}, {-300, "in 5 minutes"},
  };
  NSRelativeDateTimeFormatter f;
  for (const Case& c : cases) {
    const NSAny date = NSAny::dateWithTimeIntervalSince1970(1700000000 - c.secondsBefore);
    EXPECT_EQ(f.localizedStringForDate(date, now), c.text) << c.secondsBefore;
  }
  EXPECT_EQ(f.localizedStringForDate(NSAny(), now), "");
}

}  // namespace
