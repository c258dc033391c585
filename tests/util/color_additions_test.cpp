#include "util/UIColorAdditions.h"

#include <gtest/gtest.h>

namespace {

void expect_rgba(const UIColor& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  CGFloat cr, cg, cb, ca;
  ASSERT_TRUE(c.getRed(&cr, &cg, &cb, &ca));
  EXPECT_NEAR(cr, r, 1e-9);
  EXPECT_NEAR(cg, g, 1e-9);
  EXPECT_NEAR(cb, b, 1e-9);
  EXPECT_NEAR(ca, a, 1e-9);
}

TEST(ColorAdditions, Brightness) {
  EXPECT_NEAR(brightness(*UIColor::colorWithRed(1, 0, 0, 1)), 0.2126, 1e-9);
  EXPECT_NEAR(brightness(*UIColor::colorWithRed(0.5, 1, 0.25, 0.1)), 0.1063 + 0.7152 + 0.01805, 1e-9);
  EXPECT_NEAR(brightness(*UIColor::colorWithWhite(0.5, 1)), 0.5, 1e-9);
}

TEST(ColorAdditions, ArgbHexClampsAndRounds) {
  EXPECT_EQ(argbHex(*UIColor::colorWithRed(1.2, -0.1, 0.5, 0.5)), 0x80FF0080u);
  EXPECT_EQ(argbHex(*UIColor::colorWithRed(0.2, 0.4, 0.6, 1)), 0xFF336699u);
  EXPECT_EQ(argbHex(*UIColor::colorWithWhite(1, 0)), 0x00FFFFFFu);
  EXPECT_EQ(argbHex(*UIColor::clearColor()), 0u);
}

TEST(ColorAdditions, ArgbHexRoundTrip) {
  for (uint32_t v : {0x00000000u, 0xFFFFFFFFu, 0x80FF0080u, 0x12345678u, 0xC0FFEE01u}) {
    const auto c = colorWithARGBHex(v);
    EXPECT_EQ(argbHex(*c), v) << std::hex << v;
  }
  expect_rgba(*colorWithARGBHex(0x80FF0033u), 1, 0, 0.2, 128.0 / 255);
}

TEST(ColorAdditions, CssStrings) {
  EXPECT_EQ(cssStringFromColor(*UIColor::colorWithRed(1, 0, 0, 1)), "#FF0000");
  EXPECT_EQ(cssStringFromColor(*UIColor::colorWithRed(0, 0, 0.2, 0.3)), "#000033");  // alpha ignored
  EXPECT_EQ(cssStringFromColor(*UIColor::colorWithWhite(1, 1)), "#FFFFFF");
  expect_rgba(*colorWithCSSString("#00FF00"), 0, 1, 0, 1);
  expect_rgba(*colorWithCSSString("#c0ffee"), 192.0 / 255, 1, 238.0 / 255, 1);
  expect_rgba(*colorWithCSSString("#AABBCCDD"), 170.0 / 255, 187.0 / 255, 204.0 / 255, 1);
  expect_rgba(*colorWithCSSString("#12zz"), 0, 0, 18.0 / 255, 1);
  expect_rgba(*colorWithCSSString(""), 0, 0, 0, 1);
  expect_rgba(*colorWithCSSString("#"), 0, 0, 0, 1);
  expect_rgba(*color_from_rgb_hex(0x336699), 0.2, 0.4, 0.6, 1);
  EXPECT_EQ(cssStringFromColor(*colorWithCSSString("#1A2B3C")), "#1A2B3C");
}

}  // namespace
