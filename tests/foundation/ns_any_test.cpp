#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_format.h"

namespace {

struct Reading {
  const char* text;
  int32_t intValue;
  int64_t longLongValue;
  double doubleValue;
  bool boolValue;
};

TEST(NSAnyStringReadings, FollowThePlatformRules) {
  const Reading cases[] = {
      {"12ab", 12, 12, 12.0, true},
      {"  -7", -7, -7, -7.0, true},
      {"yes", 0, 0, 0.0, true},
      {"no", 0, 0, 0.0, false},
      {"2", 2, 2, 2.0, true},
      {"", 0, 0, 0.0, false},
      {"  +0003.5x", 3, 3, 3.5, true},
      {"-0", 0, 0, -0.0, false},
      {"000", 0, 0, 0.0, false},
      {"  0009", 9, 9, 9.0, true},
      {"True", 0, 0, 0.0, true},
      {"false", 0, 0, 0.0, false},
      {"Y", 0, 0, 0.0, true},
      {"-t", 0, 0, 0.0, true},
      {"\t\n 42", 42, 42, 42.0, true},
      {"1e3", 1, 1, 1000.0, true},
      {".5", 0, 0, 0.5, false},
      {"- 5", 0, 0, 0.0, false},
      {"99999999999", 2147483647, 99999999999, 99999999999.0, true},
      {"-99999999999999999999", -2147483647 - 1, std::numeric_limits<int64_t>::min(), -1e20, true},
      {"1e999", 1, 1, HUGE_VAL, true},
      {"1e-999", 1, 1, 0.0, true},
      {"0x1A", 0, 0, 0.0, false},
      {"inf", 0, 0, 0.0, false},
  };
  for (const auto& c : cases) {
    NSAny s(c.text);
    EXPECT_EQ(s.intValue(), c.intValue) << '"' << c.text << '"';
    EXPECT_EQ(s.longLongValue(), c.longLongValue) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(s.doubleValue(), c.doubleValue) << '"' << c.text << '"';
    EXPECT_EQ(s.boolValue(), c.boolValue) << '"' << c.text << '"';
  }
  EXPECT_FLOAT_EQ(NSAny("0.1").floatValue(), 0.1f);
  EXPECT_EQ(NSAny("1e300").floatValue(), std::numeric_limits<float>::infinity());
}

TEST(NSAnyNumbers, RememberTheirKindAndConvertLikeCasts) {
  EXPECT_TRUE(NSAny(true).isBool());
  EXPECT_TRUE(NSAny(3).isInteger());
  EXPECT_TRUE(NSAny(3u).isInteger());
  EXPECT_TRUE(NSAny(2.5).isFloat());
  EXPECT_TRUE(NSAny(2.5f).isSinglePrecision());
  EXPECT_EQ(NSAny(3.9).intValue(), 3);
  EXPECT_EQ(NSAny(-3.9).intValue(), -3);
  EXPECT_EQ(NSAny(1e30).intValue(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(NSAny(std::nan("")).longLongValue(), 0);
  EXPECT_EQ(NSAny(true).intValue(), 1);
  EXPECT_TRUE(NSAny(2).boolValue());
  EXPECT_FALSE(NSAny(0.0).boolValue());
  EXPECT_EQ(NSAny(-1).unsignedLongLongValue(), std::numeric_limits<uint64_t>::max());
  NSAny big = NSAny::unsignedInteger(18446744073709551615ull);
  EXPECT_TRUE(big.isUnsignedInteger());
  EXPECT_EQ(big.stringValue(), "18446744073709551615");
  // The float reading of an integer goes through single precision.
  EXPECT_EQ(NSAny(16777217).floatValue(), 16777216.0f);
}

TEST(NSAnyNumbers, StringValue) {
  const std::pair<NSAny, const char*> cases[] = {
      {NSAny(true), "1"},       {NSAny(false), "0"},        {NSAny(5), "5"},
      {NSAny(-12), "-12"},      {NSAny(2.0), "2"},          {NSAny(0.1), "0.1"},
      {NSAny(0.1f), "0.1"},     {NSAny(1.0 / 3), "0.3333333333333333"},
      {NSAny(1e20), "1e+20"},   {NSAny(-0.0), "-0"},        {NSAny("text"), "text"},
      {NSAny::null(), ""},      {NSAny(), ""},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(value.stringValue(), text) << value.kindName();
}

TEST(NSAnyEquality, FollowsIsEqual) {
  EXPECT_EQ(NSAny(1), NSAny(true));
  EXPECT_EQ(NSAny(1), NSAny(1.0));
  EXPECT_NE(NSAny(1), NSAny("1"));
  EXPECT_NE(NSAny("1"), NSAny(1));
  EXPECT_NE(NSAny(), NSAny::null());
  EXPECT_EQ(NSAny::null(), NSAny::null());
  EXPECT_NE(NSAny::unsignedInteger(18446744073709551615ull), NSAny(-1));
  EXPECT_EQ(NSAny(std::nan("")), NSAny(std::nan("")));
  EXPECT_NE(NSAny(std::nan("")), NSAny(0.0));
  NSAny a = NSAny::dictionary({{"x", 1}, {"y", NSAny::array({1, "two"})}});
  NSAny b = NSAny::dictionary({{"y", NSAny::array({1, "two"})}, {"x", 1.0}});
  EXPECT_EQ(a, b);  // key order does not matter
  b.setObject("other", "z");
  EXPECT_NE(a, b);
  EXPECT_EQ(NSAny::data("ab", 2), NSAny::data("ab", 2));
  EXPECT_NE(NSAny::data("ab", 2), NSAny("ab"));
  auto obj = std::make_shared<int>(3);
  EXPECT_EQ(NSAny::object(obj), NSAny::object(obj));
  EXPECT_NE(NSAny::object(obj), NSAny::object(std::make_shared<int>(3)));
}

TEST(NSAnyContainers, SharedByReferenceButMutableCopyIsIndependent) {
  NSAny values = NSAny::dictionary({{"size", 10}, {"list", NSAny::array({1})}});
  NSAny panelView = values;  // a second owner
  panelView.setObject(25, "size");
  panelView["list"].addObject(2);
  EXPECT_EQ(values["size"].intValue(), 25);
  EXPECT_EQ(values["list"].count(), 2u);
  EXPECT_TRUE(values.isSameObject(panelView));

  NSAny copy = values.mutableCopy();
  copy.setObject(99, "size");
  copy["list"].addObject(3);
  EXPECT_EQ(values["size"].intValue(), 25);
  EXPECT_EQ(values["list"].count(), 2u);
  EXPECT_FALSE(copy.isSameObject(values));
  EXPECT_FALSE(copy["list"].isSameObject(values["list"]));

  NSAny bytes = NSAny::data("abc", 3);
  NSAny alias = bytes;
  alias.mutableBytes().push_back('d');
  EXPECT_EQ(bytes.length(), 4u);
  EXPECT_EQ(bytes.mutableCopy().length(), 4u);
}

TEST(NSAnyContainers, DictionaryKeepsInsertionOrder) {
  NSAny d = NSAny::dictionary();
  for (const char* k : {"zeta", "alpha", "mid"}) d.setObject(k, k);
  d.setObject(1, "alpha");  // replacing keeps the place
  EXPECT_EQ(d.allKeys(), (std::vector<std::string>{"zeta", "alpha", "mid"}));
  d.removeObjectForKey("zeta");
  d.setObject(NSAny(), "mid");  // nil removes
  EXPECT_EQ(d.allKeys(), (std::vector<std::string>{"alpha"}));
  EXPECT_TRUE(d["missing"].isNil());
  EXPECT_TRUE(NSAny()["anything"].isNil());
  EXPECT_TRUE(NSAny(3)["anything"].isNil());

  // A large dictionary (indexed lookups) keeps order through removals.
  NSAny big = NSAny::dictionary();
  for (int i = 0; i < 100; ++i) big.setObject(i, std::to_string(i));
  big.removeObjectForKey("50");
  big.setObject(-1, "7");
  EXPECT_EQ(big.count(), 99u);
  EXPECT_EQ(big["7"].intValue(), -1);
  EXPECT_EQ(big["51"].intValue(), 51);
  EXPECT_TRUE(big["50"].isNil());
  EXPECT_EQ(big.dictionaryItems().at(50).first, "51");
}

TEST(NSAnyContainers, ArrayOperations) {
  NSAny a = NSAny::array({1, "b", 2.5});
  a.insertObject("front", 0);
  a.addObjectsFromArray(a);  // itself: appends a snapshot
  EXPECT_EQ(a.count(), 8u);
  EXPECT_EQ(a.indexOfObject("b"), 2u);
  EXPECT_EQ(a.indexOfObject("zz"), NSNotFound);
  a.removeObject("b");
  EXPECT_EQ(a.count(), 6u);
  a.replaceObjectAtIndex(0, NSAny::null());
  EXPECT_TRUE(a.firstObject().isNull());
  EXPECT_EQ(a.lastObject().doubleValue(), 2.5);
  EXPECT_TRUE(NSAny::array().firstObject().isNil());
}

TEST(NSAnyContainersDeathTest, OutOfRangeIndexStopsTheProgram) {
  NSAny a = NSAny::array({1});
  EXPECT_DEATH(a.objectAtIndex(1), "index < arrayRef\\(\\).size\\(\\)");
  NSAny notDict(1);
  EXPECT_DEATH(notDict.setObject(1, "k"), "kind_ == Kind::Dictionary");
}

TEST(NSAnyStrings, LengthCountsUtf16Units) {
  EXPECT_EQ(NSAny("abc").length(), 3u);
  EXPECT_EQ(NSAny("\xC3\xA9").length(), 1u);          // é
  EXPECT_EQ(NSAny("\xF0\x9F\x98\x80").length(), 2u);  // an emoji: a surrogate pair
}

TEST(NSAnyDescription, UsesPropertyListStyle) {
  NSAny d = NSAny::dictionary({{"a", 1}, {"b c", NSAny::array({"x y", NSAny::null()})}});
  EXPECT_EQ(d.description(), "{\n    a = 1;\n    \"b c\" = (\n        \"x y\",\n        <null>\n    );\n}");
  EXPECT_EQ(NSAny::date(0).description(), "2001-01-01 00:00:00 +0000");
  EXPECT_EQ(NSAny::data("\x01\xff", 2).description(), "{length = 2, bytes = 0x01ff}");
}

TEST(NSFormat, PrintfWithObjects) {
  NSAny name("Pen");
  EXPECT_EQ(ns_format("%@-preset", name), "Pen-preset");
  EXPECT_EQ(ns_format("%@ %@ %@", NSAny(true), NSAny(2.0), std::string("s")), "1 2 s");
  EXPECT_EQ(ns_format("%d|%5.2f|%s|%%|%x|%03d", 7, 1.5, "c", 255, 4), "7| 1.50|c|%|ff|004");
  EXPECT_EQ(ns_format("%0.0f %g", 2.5, 0.1), "2 0.1");
  EXPECT_EQ(ns_format("%ld %lld %zu %lu", 1L << 40, -5LL, size_t{9}, 3UL), "1099511627776 -5 9 3");
  EXPECT_EQ(ns_format("%d", 1LL << 32 | 5), "5");  // 32-bit read, as an int conversion does
  EXPECT_EQ(ns_format("%*d|%-4s|", 4, 7, "ab"), "   7|ab  |");
  EXPECT_EQ(ns_format("%d %@ %s", 1), "1  ");  // missing arguments
  EXPECT_EQ(ns_format("%f", 3), "3.000000");   // mismatched argument converted
  EXPECT_EQ(ns_format("trailing %"), "trailing %");
  EXPECT_EQ(ns_format("%02X", 0xab), "AB");
}

}  // namespace
