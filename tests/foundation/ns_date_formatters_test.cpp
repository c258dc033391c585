// Dates as text: fixed formats read and written in a given zone, and
// texts that do not fit.
#include <gtest/gtest.h>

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

}  // namespace
