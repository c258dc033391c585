#include "util/json_get.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/foundation/ns_json.h"

namespace {

// One dictionary as the JSON parser gives it, read by every getter.
NSDictionary getSample() {
  return NSJSONSerialization::JSONObjectWithString(R"({
    "s": "text", "yes_lower": "yes", "YES": "YES", "true": "true", "one_str": "1", "two_str": "2",
    "digits_letters": "12ab", "neg_str": "-7", "float_str": "2.5x", "big_str": "9007199254740993",
    "int": 5, "two": 2, "zero": 0, "float": 3.9, "neg_float": -3.9, "t": true, "f": false,
    "big": 18446744073709551615, "null": null, "arr": [1, 2], "dict": {"k": 1}
  })");
}

struct Row {
  const char* key;
  std::string str;  // json_get_string with default "def"
  bool b_def_false, b_def_true;
  int32_t i;     // default -99
  uint64_t u;    // default 77
  float f;       // default -1.5
  bool arr, dict;
};

TEST(JsonGet, EveryGetterOverEveryKind) {
  const NSDictionary d = getSample();
  ASSERT_TRUE(d.isDictionary());
  const Row rows[] = {
      // key, string, bool(false def), bool(true def), int, uint64, float, array?, dictionary?
      {"s", "text", false, false, 0, 0, 0, false, false},
      {"yes_lower", "yes", false, false, 0, 0, 0, false, false},  // exact comparison
      {"YES", "YES", true, true, 0, 0, 0, false, false},
      {"true", "true", true, true, 0, 0, 0, false, false},
      {"one_str", "1", true, true, 1, 1, 1, false, false},
      {"two_str", "2", false, false, 2, 2, 2, false, false},
      {"digits_letters", "12ab", false, false, 12, 12, 12, false, false},
      {"neg_str", "-7", false, false, -7, static_cast<uint64_t>(-7), -7, false, false},
      {"float_str", "2.5x", false, false, 2, 2, 2.5f, false, false},
      {"big_str", "9007199254740993", false, false, INT32_MAX, 9007199254740993ull, 9007199254740993.0f, false, false},
      {"int", "5", true, true, 5, 5, 5, false, false},
      {"two", "2", true, true, 2, 2, 2, false, false},
      {"zero", "0", false, false, 0, 0, 0, false, false},
      {"float", "3.9", true, true, 3, 3, 3.9f, false, false},
      {"t", "1", true, true, 1, 1, 1, false, false},
      {"f", "0", false, false, 0, 0, 0, false, false},
      // Absent, NSNull and containers: the defaults.
      {"missing", "def", false, true, -99, 77, -1.5f, false, false},
      {"null", "def", false, true, -99, 77, -1.5f, false, false},
      {"arr", "def", false, true, -99, 77, -1.5f, true, false},
      {"dict", "def", false, true, -99, 77, -1.5f, false, true},
  };
  const NSAny fallback = NSAny::array({"fallback"});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    EXPECT_EQ(json_get_string(d, r.key, "def"), r.str);
    EXPECT_EQ(json_get_bool(d, r.key, false), r.b_def_false);
    EXPECT_EQ(json_get_bool(d, r.key, true), r.b_def_true);
    EXPECT_EQ(json_get_int(d, r.key, -99), r.i);
    EXPECT_EQ(json_get_uint64(d, r.key, 77), r.u);
    EXPECT_FLOAT_EQ(json_get_float(d, r.key, -1.5f), r.f);
    EXPECT_EQ(json_get_array(d, r.key, fallback).isSameObject(d[r.key]), r.arr);
    EXPECT_EQ(json_get_array(d, r.key, fallback).isSameObject(fallback), !r.arr);
    EXPECT_EQ(json_get_dictionary(d, r.key, fallback).isSameObject(d[r.key]), r.dict);
    EXPECT_EQ(json_get_dictionary(d, r.key, fallback).isSameObject(fallback), !r.dict);
  }
}

TEST(JsonGet, Uint64KeepsTheFullRange) {
  const NSDictionary d = getSample();
  EXPECT_EQ(json_get_uint64(d, "big", 0), UINT64_MAX);
  EXPECT_EQ(json_get_string(d, "big", ""), "18446744073709551615");
}

TEST(JsonGet, NilOrNonDictionarySourceGivesDefaults) {
  for (const NSAny& source : {NSAny(), NSAny::null(), NSAny::array({1}), NSAny("s")}) {
    EXPECT_EQ(json_get_string(source, "k", "d"), "d");
    EXPECT_TRUE(json_get_bool(source, "k", true));
    EXPECT_EQ(json_get_int(source, "k", 4), 4);
    EXPECT_EQ(json_get_uint64(source, "k", 4), 4u);
    EXPECT_EQ(json_get_float(source, "k", 0.25f), 0.25f);
    EXPECT_TRUE(json_get_array(source, "k").isNil());
    EXPECT_TRUE(json_get_dictionary(source, "k").isNil());
  }
}

TEST(JsonGet, StringWithNilDefault) {
  const NSDictionary d = getSample();
  EXPECT_EQ(json_get_string(d, "s", nullptr).string(), "text");
  EXPECT_EQ(json_get_string(d, "int", nullptr).string(), "5");
  EXPECT_TRUE(json_get_string(d, "arr", nullptr).isNil());
  EXPECT_TRUE(json_get_string(d, "null", nullptr).isNil());
  EXPECT_TRUE(json_get_string(d, "missing", nullptr).isNil());
}

TEST(JsonGet, ReturnedContainersAreSharedNotCopied) {
  NSDictionary d = getSample();
  NSAny inner = json_get_dictionary(d, "dict");
  inner.setObject(2, "added");
  EXPECT_EQ(d["dict"]["added"].intValue(), 2);
}

}  // namespace
