#include "util/json_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace {

using inkmoor_test::TempDir;

std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

NSAny sample() {
  return NSAny::dictionary({{"zeta", 1}, {"alpha", NSAny::array({true, 2.5, "s"})},
                            {"mid", NSAny::dictionary({{"y", NSAny::null()}, {"b", -3}})}});
}

TEST(JsonFile, SaveAndLoadRoundTripInBothForms) {
  TempDir dir;
  const NSAny value = sample();
  ASSERT_TRUE(json_save_file(dir / "c.json", value));
  ASSERT_TRUE(json_save_file_pretty(dir / "p.json", value));
  EXPECT_EQ(read_text(dir / "c.json").find('\n'), std::string::npos);
  EXPECT_NE(read_text(dir / "p.json").find('\n'), std::string::npos);
  for (const char* name : {"c.json", "p.json"}) {
    const NSAny back = json_load_file(dir / name);
    EXPECT_TRUE(back == value) << name;
    EXPECT_TRUE(back["alpha"][0].isBool()) << name;
  }
}

TEST(JsonFile, LoadFailuresGiveNil) {
  TempDir dir;
  EXPECT_TRUE(json_load_file(dir / "absent.json").isNil());
  std::ofstream(dir / "bad.json") << "{\"a\": [1, 2";
  EXPECT_TRUE(json_load_file(dir / "bad.json").isNil());
  std::ofstream(dir / "empty.json");
  EXPECT_TRUE(json_load_file(dir / "empty.json").isNil());
  EXPECT_TRUE(json_load_file(dir.path().string()).isNil());  // a folder
}

TEST(JsonFile, AnObjectJsonCannotHoldLeavesTheOldFile) {
  TempDir dir;
  ASSERT_TRUE(json_save_file(dir / "s.json", sample()));
  const std::string before = read_text(dir / "s.json");
  const NSAny bad = NSAny::dictionary({{"blob", NSAny::data({1, 2, 3})}});
  EXPECT_FALSE(json_save_file(dir / "s.json", bad));
  EXPECT_FALSE(json_save_file_pretty(dir / "s.json", bad));
  EXPECT_EQ(read_text(dir / "s.json"), before);
  EXPECT_FALSE(json_save_file(dir / "missing-folder/x.json", sample()));
}

}  // namespace
