#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_json.h"

namespace {

NSAny parse(const std::string& text, NSErrorPtr* error = nullptr, NSJSONReadingOptions options = 0) {
  return NSJSONSerialization::JSONObjectWithString(text, options, error);
}

TEST(NSJSON, ParseKeepsKindsAndOrder) {
  NSAny v = parse(R"({"z":1,"a":1.0,"b":true,"n":null,"s":"x\/y\u00e9","l":[1,2.5e1,false],"big":18446744073709551615})");
  ASSERT_TRUE(v.isDictionary());
  EXPECT_EQ(v.allKeys(), (std::vector<std::string>{"z", "a", "b", "n", "s", "l", "big"}));
  EXPECT_TRUE(v["z"].isInteger());
  EXPECT_TRUE(v["a"].isFloat());
  EXPECT_TRUE(v["b"].isBool());
  EXPECT_TRUE(v["n"].isNull());
  EXPECT_EQ(v["s"].string(), "x/y\xC3\xA9");
  EXPECT_TRUE(v["l"][1].isFloat());
  EXPECT_EQ(v["l"][1].doubleValue(), 25.0);
  EXPECT_EQ(v["big"].unsignedLongLongValue(), 18446744073709551615ull);
}

TEST(NSJSON, RoundTripKeepsBoolIntegerAndFloat) {
  NSAny v = NSAny::dictionary({{"bool", true}, {"int", 2}, {"float", 2.0},
                               {"neg", -0.5}, {"list", NSAny::array({false, 0, 0.0, "0"})}});
  for (NSJSONWritingOptions opts : {0u, NSJSONWritingPrettyPrinted | NSJSONWritingSortedKeys}) {
    NSAny back = NSJSONSerialization::JSONObjectWithData(NSJSONSerialization::dataWithJSONObject(v, opts));
    ASSERT_TRUE(back.isDictionary());
    EXPECT_EQ(back, v);
    EXPECT_TRUE(back["bool"].isBool());
    EXPECT_TRUE(back["int"].isInteger());
    EXPECT_TRUE(back["float"].isFloat());
    EXPECT_TRUE(back["list"][0].isBool());
    EXPECT_TRUE(back["list"][1].isInteger());
    EXPECT_TRUE(back["list"][2].isFloat());
    EXPECT_TRUE(back["list"][3].isString());
  }
  NSAny single = NSJSONSerialization::JSONObjectWithString(
      NSJSONSerialization::stringWithJSONObject(NSAny::array({0.1f})));
  EXPECT_EQ(single[0].doubleValue(), 0.1);  // written as its shortest text
}

TEST(NSJSON, CompactAndPrettySortedForms) {
  NSAny v = NSAny::dictionary({{"b", NSAny::array({1, "a/b"})}, {"a", NSAny::dictionary()}, {"c", NSAny::array()}});
  EXPECT_EQ(NSJSONSerialization::stringWithJSONObject(v), R"({"b":[1,"a\/b"],"a":{},"c":[]})");
  EXPECT_EQ(NSJSONSerialization::stringWithJSONObject(v, NSJSONWritingPrettyPrinted | NSJSONWritingSortedKeys),
            "{\n  \"a\" : {},\n  \"b\" : [\n    1,\n    \"a\\/b\"\n  ],\n  \"c\" : []\n}");
  EXPECT_EQ(NSJSONSerialization::stringWithJSONObject(NSAny::array({"\"\\\n\x01"}), NSJSONWritingWithoutEscapingSlashes),
            R"(["\"\\\n\u0001"])");
}

TEST(NSJSON, BadInputGivesAnErrorAndALogLine) {
  const std::string cases[] = {
      "", "{", "[1,]", "{\"a\" 1}", "tru", "[1] x", "\"just a string\"", "42", "{\"a\":\"\xff\"}",
      "[\"\xed\xa0\x80\"]",  // an encoded surrogate
      std::string(600, '[') + std::string(600, ']'),
  };
  for (const auto& text : cases) {
    ImLogCapture log;
    NSErrorPtr error;
    NSAny v = parse(text, &error);
    EXPECT_TRUE(v.isNil()) << text.substr(0, 20);
    ASSERT_TRUE(error) << text.substr(0, 20);
    EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
    EXPECT_EQ(error->code(), 3840);
    EXPECT_TRUE(log.contains("JSON read failed")) << text.substr(0, 20);
  }
  EXPECT_TRUE(parse("42", nullptr, NSJSONReadingFragmentsAllowed).isInteger());
  EXPECT_TRUE(parse(std::string(512, '[') + std::string(512, ']')).isArray());
  EXPECT_TRUE(NSJSONSerialization::JSONObjectWithData(NSAny("[]")).isNil());  // a string is not data
}

TEST(NSJSON, UnwritableValuesGiveAnError) {
  const NSAny cases[] = {
      NSAny::array({std::nan("")}), NSAny::array({HUGE_VAL}), NSAny::array({NSAny::data("a", 1)}),
      NSAny::array({NSAny::date(0)}), NSAny::array({NSAny::object(std::make_shared<int>(1))}),
      NSAny::array({NSAny("\xff")}), NSAny(3), NSAny(),
  };
  for (const auto& v : cases) {
    ImLogCapture log;
    NSErrorPtr error;
    EXPECT_TRUE(NSJSONSerialization::dataWithJSONObject(v, 0, &error).isNil()) << v.description();
    EXPECT_TRUE(error);
    EXPECT_FALSE(NSJSONSerialization::isValidJSONObject(v));
    EXPECT_TRUE(log.contains("JSON write failed"));
  }
  EXPECT_EQ(NSJSONSerialization::stringWithJSONObject(NSAny(3), NSJSONWritingFragmentsAllowed), "3");
}

}  // namespace
