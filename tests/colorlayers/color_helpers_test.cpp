// The HSV conversions: the six sectors and their edges, and greys.
#include <gtest/gtest.h>

#include "colorlayers/ColorHelpers.h"
#include "platform/uikit/UIColor.h"

namespace {

void expectRgb(const std::shared_ptr<UIColor>& c, CGFloat r, CGFloat g, CGFloat b) {
  CGFloat cr = 0, cg = 0, cb = 0, ca = 0;
  ASSERT_TRUE(c->getRed(&cr, &cg, &cb, &ca));
  EXPECT_NEAR(cr, r, 1e-6);
  EXPECT_NEAR(cg, g, 1e-6);
  EXPECT_NEAR(cb, b, 1e-6);
  EXPECT_EQ(ca, 1);
}

TEST(ColorHelpers, SectorsGreysAndTheWrapOfHueOne) {
  struct Case {
    float h, s, v;
    CGFloat r, g, b;
  };
  const Case cases[] = {
      {0, 1, 1, 1, 0, 0},        {1, 1, 1, 1, 0, 0},  // hue 1 wraps to red
      {1.0f / 6, 1, 1, 1, 1, 0}, {0.5f, 1, 1, 0, 1, 1}, {2.0f / 3, 1, 0.5f, 0, 0, 0.5f},
      {0.25f, 0, 0.5f, 0.5f, 0.5f, 0.5f},  // no saturation: grey of that brightness
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    expectRgb(color_from_hsv(c.h, c.s, c.v), c.r, c.g, c.b);
  }
  float h = 1, s = 1, v = 1;
  rgb_to_hsv(0, 0, 0, &h, &s, &v);
  EXPECT_EQ(h + s + v, 0);
  rgb_to_hsv(1, 0, 0.5f, &h, &s, &v);
  EXPECT_NEAR(h, 11.0f / 12, 1e-6);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(v, 1);
  // Round trips through every sector.
  for (float hue = 0.05f; hue < 1; hue += 0.1f) {
    color_to_hsv(*color_from_hsv(hue, 0.6f, 0.8f), &h, &s, &v);
    EXPECT_NEAR(h, hue, 1e-5);
    EXPECT_NEAR(s, 0.6f, 1e-5);
    EXPECT_NEAR(v, 0.8f, 1e-5);
  }
  color_to_hsv(*UIColor::colorWithWhite(0.3, 1), &h, &s, &v);  // a grey answers its white
  EXPECT_NEAR(v, 0.3f, 1e-6);
  EXPECT_EQ(s, 0);
}

}  // namespace
