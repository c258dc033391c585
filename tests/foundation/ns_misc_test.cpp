#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "platform/base/im_clock.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_formatters.h"
#include "platform/foundation/ns_index_set.h"
#include "platform/foundation/ns_md5.h"
#include "platform/foundation/ns_regular_expression.h"
#include "platform/foundation/ns_uuid.h"

namespace {

TEST(NSUUIDTest, CanonicalTextBytesAndValidity) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string text = NSUUID::UUID()->UUIDString();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_TRUE(NSUUID::isValidUUIDString(text));
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(text[14], '4');  // version 4
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 50u);
  auto parsed = NSUUID::initWithUUIDString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->UUIDString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(parsed->bytes()[0], 0xE6);
  EXPECT_EQ(parsed->bytes()[15], 0x5F);
  EXPECT_EQ(NSUUID(parsed->bytes()), *parsed);
  for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                          "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0", "E621E1F8+C36C-495A-93FC-0C247A3E6E5F"}) {
    EXPECT_FALSE(NSUUID::isValidUUIDString(bad)) << bad;
    EXPECT_FALSE(NSUUID::initWithUUIDString(bad)) << bad;
  }
}

TEST(NSMD5Test, KnownDigests) {
  EXPECT_EQ(ns_md5_hex_upper("", 0), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(ns_md5_hex_upper("abc", 3), "900150983CD24FB0D6963F7D28E17F72");
  unsigned char whole[CC_MD5_DIGEST_LENGTH], pieces[CC_MD5_DIGEST_LENGTH];
  const char text[] = "The quick brown fox jumps over the lazy dog";
  CC_MD5(text, sizeof text - 1, whole);
  CC_MD5_CTX ctx;
  CC_MD5_Init(&ctx);
  CC_MD5_Update(&ctx, text, 10);
  CC_MD5_Update(&ctx, text + 10, sizeof text - 11);
  CC_MD5_Final(pieces, &ctx);
  EXPECT_EQ(std::memcmp(whole, pieces, sizeof whole), 0);
  EXPECT_EQ(whole[0], 0x9e);
  EXPECT_EQ(whole[15], 0xd6);
}

TEST(NSDateTest, ReferenceDatesAndTheVirtualClock) {
  double now70 = NSDate::timeIntervalSince1970();
  EXPECT_NEAR(NSDate::timeIntervalSinceReferenceDate(), now70 - 978307200.0, 5.0);
  EXPECT_EQ(NSAny::dateWithTimeIntervalSince1970(978307200.0).timeIntervalSinceReferenceDate(), 0.0);
  auto clock = std::make_shared<ImVirtualClock>(10.0);
  im_clock_set(clock);
  NSAny a = NSDate::date();
  clock->advance(2.5);
  NSAny b = NSDate::date();
  EXPECT_EQ(a.timeIntervalSince1970(), NSDate::kVirtualEpoch1970 + 10.0);
  EXPECT_EQ(NSDate::timeIntervalSinceDate(b, a), 2.5);
  EXPECT_EQ(NSDate::compare(a, b), NSOrderedAscending);
  im_clock_set(nullptr);
}

TEST(NSIndexSetTest, AddRemoveContainsAndLast) {
  NSMutableIndexSet ids;
  EXPECT_EQ(ids.lastIndex(), NSNotFound);
  EXPECT_EQ(ids.firstIndex(), NSNotFound);
  ids.addIndex(5);
  ids.addIndexesInRange({10, 5});  // 10..14
  ids.addIndex(6);
  ids.addIndex(15);  // touches the run: merges
  EXPECT_EQ(ids.count(), 8u);
  EXPECT_TRUE(ids.containsIndex(12));
  EXPECT_FALSE(ids.containsIndex(9));
  EXPECT_EQ(ids.lastIndex(), 15u);
  ids.removeIndexesInRange({12, 2});  // 10, 11, 14, 15 left of the run
  ids.removeIndex(15);
  ids.removeIndex(100);
  std::vector<size_t> all;
  ids.enumerateIndexesUsingBlock([&](size_t i, bool*) { all.push_back(i); });
  EXPECT_EQ(all, (std::vector<size_t>{5, 6, 10, 11, 14}));
  EXPECT_EQ(ids.count(), 5u);
  EXPECT_EQ(ids.lastIndex(), 14u);
  EXPECT_EQ(ids.indexGreaterThanIndex(6), 10u);
  EXPECT_EQ(ids.indexLessThanIndex(10), 6u);
  EXPECT_EQ(ids.indexLessThanIndex(5), NSNotFound);
  std::vector<size_t> firstTwo;
  ids.enumerateIndexesUsingBlock([&](size_t i, bool* stop) {
    firstTwo.push_back(i);
    *stop = firstTwo.size() == 2;
  });
  EXPECT_EQ(firstTwo, (std::vector<size_t>{5, 6}));
}

TEST(NSIndexSetTest, RunsMatchAPlainSetThroughRandomEdits) {
  // Adds inside, before, after and between runs, touching or not, with
  // removals splitting them: the runs must hold exactly the model's indexes.
  std::mt19937 rng(7);
  NSMutableIndexSet ids;
  std::set<size_t> model;
  for (int step = 0; step < 4000; ++step) {
    const size_t start = rng() % 200, length = rng() % 6;
    if (rng() % 4 == 0) {
      ids.removeIndexesInRange({start, length});
      for (size_t i = start; i < start + length; ++i) model.erase(i);
    } else {
      ids.addIndexesInRange({start, length});
      for (size_t i = start; i < start + length; ++i) model.insert(i);
    }
    ASSERT_EQ(ids.count(), model.size()) << "step " << step;
  }
  std::vector<size_t> all;
  ids.enumerateIndexesUsingBlock([&](size_t i, bool*) { all.push_back(i); });
  EXPECT_EQ(all, std::vector<size_t>(model.begin(), model.end()));
  for (size_t i = 0; i < 210; ++i) EXPECT_EQ(ids.containsIndex(i), model.count(i) == 1) << i;
}

TEST(NSRegularExpressionTest, MatchesGroupsAndBadPatterns) {
  auto re = NSRegularExpression::regularExpressionWithPattern("([A-Za-z0-9_!]*)\\[([0-9]+)\\]\\.inkmoor$");
  ASSERT_TRUE(re);
  std::string name = "My_Sketch![12].inkmoor";
  auto m = re->firstMatchInString(name);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->substring(name, 1), "My_Sketch!");
  EXPECT_EQ(m->substring(name, 2), "12");
  EXPECT_EQ(m->range(), NSMakeRange(0, name.size()));
  EXPECT_FALSE(re->firstMatchInString("sketch[x].inkmoor"));
  auto digits = NSRegularExpression::regularExpressionWithPattern("[0-9]+(x)?");
  EXPECT_EQ(digits->numberOfMatchesInString("a1b22c333"), 3u);
  EXPECT_EQ(digits->firstMatchInString("a1")->rangeAtIndex(1).location, NSNotFound);
  EXPECT_EQ(digits->stringByReplacingMatchesInString("a1b22", "<$0>"), "a<1>b<22>");
  auto icase = NSRegularExpression::regularExpressionWithPattern("ink", NSRegularExpressionCaseInsensitive);
  EXPECT_TRUE(icase->firstMatchInString("INK"));
  NSErrorPtr error;
  EXPECT_FALSE(NSRegularExpression::regularExpressionWithPattern("([", 0, &error));
  EXPECT_TRUE(error);
}

TEST(NSFormattersTest, DecimalNumbers) {
  NSNumberFormatter f;
  const std::pair<NSAny, const char*> cases[] = {
      {NSAny(1234567), "1,234,567"},   {NSAny(-1234), "-1,234"},     {NSAny(999), "999"},
      {NSAny(1234.5678), "1,234.568"}, {NSAny(0.5), "0.5"},          {NSAny(2.0), "2"},
      {NSAny(-0.0001), "0"},           {NSAny(true), "1"},           {NSAny(1000000.0), "1,000,000"},
      {NSAny("12"), ""},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(f.stringFromNumber(value), text) << value;
  EXPECT_EQ(NSNumberFormatter::localizedStringFromNumber(NSAny(1234.5), NSNumberFormatterNoStyle), "1234");
  EXPECT_EQ(f.numberFromString("12,345"), NSAny(12345));
  EXPECT_TRUE(f.numberFromString("12345").isInteger());
  EXPECT_TRUE(f.numberFromString(" -1.5 ").isFloat());
  EXPECT_EQ(f.numberFromString("-1.5").doubleValue(), -1.5);
  for (const char* bad : {"", "12a", "1.2.3", "abc", "-", ",12", "12,", "1e5"}) {
    EXPECT_TRUE(f.numberFromString(bad).isNil()) << bad;
  }
}

TEST(NSFormattersTest, ByteCounts) {
  const std::tuple<int64_t, NSByteCountFormatterCountStyle, const char*> cases[] = {
      {0, NSByteCountFormatterCountStyleFile, "Zero KB"},
      {1, NSByteCountFormatterCountStyleFile, "1 byte"},
      {999, NSByteCountFormatterCountStyleFile, "999 bytes"},
      {1000, NSByteCountFormatterCountStyleFile, "1 KB"},
      {1500, NSByteCountFormatterCountStyleFile, "2 KB"},
      {999999, NSByteCountFormatterCountStyleFile, "1 MB"},
      {1500000, NSByteCountFormatterCountStyleFile, "1.5 MB"},
      {2000000, NSByteCountFormatterCountStyleFile, "2 MB"},
      {1234567890, NSByteCountFormatterCountStyleFile, "1.23 GB"},
      {-2048, NSByteCountFormatterCountStyleFile, "-2 KB"},
      {1023, NSByteCountFormatterCountStyleMemory, "1,023 bytes"},
      {1024, NSByteCountFormatterCountStyleMemory, "1 KB"},
      {1572864, NSByteCountFormatterCountStyleMemory, "1.5 MB"},
      {INT64_MAX, NSByteCountFormatterCountStyleFile, "9.22 EB"},
  };
  for (const auto& [count, style, text] : cases) {
    EXPECT_EQ(NSByteCountFormatter::stringFromByteCount(count, style), text) << count;
  }
}

TEST(NSFormattersTest, RelativeTimesInTheLargestWholeUnit) {
  const std::pair<double, const char*> cases[] = {
      {0, "now"},           {-0.9, "now"},           {-1, "1 second ago"},       {-59.9, "59 seconds ago"},
      {-60, "1 minute ago"}, {-119, "1 minute ago"},  {-7200, "2 hours ago"},     {90000, "in 1 day"},
      {-8 * 86400.0, "1 week ago"}, {-45 * 86400.0, "1 month ago"}, {-800 * 86400.0, "2 years ago"},
  };
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(NSRelativeDateTimeFormatter::localizedStringFromTimeInterval(seconds), text) << seconds;
}

TEST(ImDeviceTest, DefaultProfileAndOverrides) {
  ImDeviceProfile d = im_device_default_profile();
  EXPECT_EQ(d.idiom, ImDeviceIdiom::Pad);
  EXPECT_EQ(d.model, "iPad13,8");
  EXPECT_EQ(d.screenWidth, 1024);
  EXPECT_EQ(d.screenHeight, 1366);
  EXPECT_EQ(d.screenScale, 2);
  EXPECT_GT(d.physicalMemory, 0u);
  EXPECT_GT(d.processorCount, 0);

  ImDeviceProfile p = d;
  EXPECT_TRUE(im_device_parse_override("iPhone12,1", p));
  EXPECT_EQ(p.idiom, ImDeviceIdiom::Phone);
  EXPECT_EQ(p.family, "iPhone");
  EXPECT_EQ(p.screenWidth, 414);
  EXPECT_EQ(p.safeArea.top, im_device_phone().safeArea.top);  // a phone model brings the phone's screen
  EXPECT_GT(p.maximumTouchForce, 0);
  EXPECT_EQ(p.physicalMemory, d.physicalMemory);  // but keeps this machine's memory
  EXPECT_TRUE(im_device_parse_override("model=AppleTV5,3; idiom=unspecified; memory=2048; cpus=2; scale=3", p));
  EXPECT_EQ(p.model, "AppleTV5,3");
  EXPECT_EQ(p.idiom, ImDeviceIdiom::Unspecified);
  EXPECT_EQ(p.physicalMemory, 2048ull << 20);
  EXPECT_EQ(p.processorCount, 2);
  EXPECT_EQ(p.screenScale, 3);
  for (const char* bad : {"idiom=tv", "width=-3", "cpus=", "colour=red", "model=", "memory=12x"}) {
    ImDeviceProfile q = d;
    EXPECT_FALSE(im_device_parse_override(bad, q)) << bad;
    EXPECT_EQ(q.model, d.model);
  }

  setenv("INKMOOR_DEVICE", "model=iPad8,1;width=834;height=1194", 1);
  const uint64_t generation = im_device_profile_generation();
  im_device_reset_profile();
  EXPECT_NE(im_device_profile_generation(), generation);
  EXPECT_EQ(im_device_profile().model, "iPad8,1");
  EXPECT_EQ(im_device_profile().screenWidth, 834);
  im_device_set_profile(p);
  EXPECT_EQ(im_device_profile().model, "AppleTV5,3");
  unsetenv("INKMOOR_DEVICE");
  im_device_reset_profile();
  EXPECT_EQ(im_device_profile().model, "iPad13,8");

  ImProcessMemory m = im_process_memory();
  EXPECT_GT(m.resident, 0u);
  EXPECT_GE(m.peakResident, m.resident);
  EXPECT_GT(m.available, 0u);
}

}  // namespace
