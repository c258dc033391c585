// The recorded touch-input reader: values, limits and rejected files.
#include <gtest/gtest.h>

#include "app/InputSamples.h"
#include "tests/support/test_support.h"

namespace {

TEST(InputSamples, ReadsValuesAndLimitsOptionalOnes) {
  std::vector<InputSample> s;
  std::string error;
  ASSERT_TRUE(input_samples_parse(
      "{\"x\": 10.5, \"y\": -2, \"t\": 0}\n\n"
      "{\"x\": 1, \"y\": 2, \"t\": 0.5, \"pressure\": 3, \"tilt\": -1, \"azimuth\": 1.25}\r\n",
      &s, &error));
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].x, 10.5f);
  EXPECT_EQ(s[0].y, -2.0f);
  EXPECT_EQ(s[0].pressure, 1.0f);  // none given
  EXPECT_EQ(s[1].t, 0.5);
  EXPECT_EQ(s[1].pressure, 1.0f);
  EXPECT_EQ(s[1].tilt, 0.0f);
  EXPECT_EQ(s[1].azimuth, 0.25f);
}

TEST(InputSamples, RejectsBadLinesWithTheirNumber) {
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"{\"x\": 1, \"y\": 2}\n", "line 1"},                                    // no time
      {"{\"x\": 1, \"y\": 2, \"t\": 1}\n{\"x\": 1, \"y\": 2, \"t\": 0}\n", "line 2"},  // time goes back
      {"{\"x\": 1, \"y\": 2, \"t\": 0}\n[1, 2]\n", "line 2"},
      {"{\"x\": \"1\", \"y\": 2, \"t\": 0}\n", "line 1"},
      {"{\"x\": 1e30, \"y\": 2, \"t\": 0}\n", "line 1"},
      {"{\"x\": 1, \"y\": 2, \"t\": 0\n", "line 1"},
  };
  for (const auto& c : cases) {
    std::vector<InputSample> s;
    std::string error;
    EXPECT_FALSE(input_samples_parse(c.text, &s, &error)) << c.text;
    EXPECT_NE(error.find(c.line), std::string::npos) << error;
    EXPECT_TRUE(s.empty());
  }
}

TEST(InputSamples, ShippedStrokeLoads) {
  std::vector<InputSample> s;
  std::string error;
  ASSERT_TRUE(input_samples_load((inkmoor_test::sourceDir() / "resources/strokes/demo-stroke.jsonl").string(), &s, &error)) << error;
  EXPECT_GT(s.size(), 10u);
  std::string missing;
  EXPECT_FALSE(input_samples_load("/nonexistent/x.jsonl", &s, &missing));
}

}  // namespace
