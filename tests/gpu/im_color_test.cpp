#include "gpu/im_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void expect_color(im_color c, float r, float g, float b, float a) {
  EXPECT_NEAR(c.r, r, 1e-5f);
  EXPECT_NEAR(c.g, g, 1e-5f);
  EXPECT_NEAR(c.b, b, 1e-5f);
  EXPECT_NEAR(c.a, a, 1e-5f);
}

TEST(ImColor, MakeAcceptsTheClosedUnitRange) {
  im_color c = im_color_make(-0.0f, 1.0f, 0.5f, 0.0f);
  EXPECT_EQ(c.g, 1.0f);
  EXPECT_EQ(c.b, 0.5f);
}

TEST(ImColorDeathTest, MakeStopsOnComponentsOutsideTheUnitRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_DEATH(im_color_make(1.01f, 0, 0, 1),
               "\\(r >= 0 && r <= 1\\), function im_color_make, file im_color.cpp");
  EXPECT_DEATH(im_color_make(0, -0.01f, 0, 1), "\\(g >= 0 && g <= 1\\)");
  EXPECT_DEATH(im_color_make(0, 0, nan, 1), "\\(b >= 0 && b <= 1\\)");
  EXPECT_DEATH(im_color_make(0, 0, 0, 2), "\\(a >= 0 && a <= 1\\)");
  // Results built through the checked constructor fail there too.
  EXPECT_DEATH(im_color_hsv_to_rgb(0.5f, 0, 1.5f), "\\(r >= 0 && r <= 1\\)");
}

TEST(ImColor, HsvToRgbCoversEverySextant) {
  struct Case {
    float h, s, v;
    float r, g, b;
  } cases[] = {
      {0.0f, 0.0f, 0.4f, 0.4f, 0.4f, 0.4f},        // grey
      {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},        // red
      {1.0f / 6, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f},    // yellow
      {1.0f / 3, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f},    // green
      {0.5f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f},        // cyan
      {2.0f / 3, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f},    // blue
      {0.75f, 0.5f, 0.8f, 0.6f, 0.4f, 0.8f},       // violet, sextant 4
      {0.9f, 1.0f, 1.0f, 1.0f, 0.0f, 0.6f},        // sextant 5
      {1.0f, 0.5f, 0.8f, 0.8f, 0.4f, 0.8f},        // h = 1: (v, p, q) with f = 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "h=" << c.h << " s=" << c.s << " v=" << c.v);
    expect_color(im_color_hsv_to_rgb(c.h, c.s, c.v), c.r, c.g, c.b, 1);
  }
}

TEST(ImColor, RgbToHsvHandValuesAndRoundTrip) {
  float h, s, v;
  im_color_rgb_to_hsv(1, 0, 0, &h, &s, &v);
  EXPECT_NEAR(h, 0, 1e-6);
  EXPECT_NEAR(s, 1, 1e-6);
  EXPECT_NEAR(v, 1, 1e-6);
  im_color_rgb_to_hsv(0, 1, 0, &h, &s, &v);
  EXPECT_NEAR(h, 1.0 / 3, 1e-6);
  im_color_rgb_to_hsv(0, 0, 1, &h, &s, &v);
  EXPECT_NEAR(h, 2.0 / 3, 1e-6);
  im_color_rgb_to_hsv(0.25f, 0.25f, 0.25f, &h, &s, &v);
  EXPECT_NEAR(s, 0, 1e-6);
  EXPECT_NEAR(v, 0.25, 1e-6);

  for (float hh : {0.05f, 0.2f, 0.4f, 0.55f, 0.7f, 0.85f}) {
    im_color c = im_color_hsv_to_rgb(hh, 0.6f, 0.9f);
    im_color_rgb_to_hsv(c.r, c.g, c.b, &h, &s, &v);
    EXPECT_NEAR(h, hh, 1e-5) << hh;
    EXPECT_NEAR(s, 0.6f, 1e-5) << hh;
    EXPECT_NEAR(v, 0.9f, 1e-5) << hh;
  }
}

TEST(ImColor, SrgbToLinearWorksOnStraightColourAndKeepsAlpha) {
  // sRGB 0.5 is 0.21404 in linear light; 0.04 lies on the linear segment.
  expect_color(im_color_srgb_to_linear({0.5f, 0.04f, 1.0f, 1.0f}), 0.214041f, 0.04f / 12.92f, 1, 1);
  // Premultiplied at alpha 0.5: straight 0.5 -> 0.21404, premultiplied again.
  expect_color(im_color_srgb_to_linear({0.25f, 0.0f, 0.5f, 0.5f}), 0.107021f, 0, 0.5f, 0.5f);
  // Alpha 0 is not divided by and leaves black.
  expect_color(im_color_srgb_to_linear({0.3f, 0.2f, 0.1f, 0.0f}), 0, 0, 0, 0);
}

TEST(ImColor, UnpremultiplyCapsAtOne) {
  expect_color(im_color_unpremultiply({0.25f, 0.1f, 0.5f, 0.5f}), 0.5f, 0.2f, 1, 0.5f);
  expect_color(im_color_unpremultiply({0, 0, 0, 0}), 0, 0, 0, 0);
  expect_color(im_color_unpremultiply({0.001f, 0, 0.2f, 0}), 1, 0, 1, 0);
  expect_color(im_color_unpremultiply({0.6f, 0.3f, 0.2f, 0.4f}), 1, 0.75f, 0.5f, 0.4f);
}

TEST(ImRect, UnionIgnoresEmptyOperands) {
  const im_rect a = im_rect_make(10, 20, 30, 40);
  const im_rect b = im_rect_make(-5, 25, 10, 100);
  const im_rect zero_w = im_rect_make(1000, 1000, 0, 5);
  const im_rect zero_h = im_rect_make(-1000, 3, 7, 0);

  im_rect u = im_rect_union(a, b);
  EXPECT_EQ(u.x, -5);
  EXPECT_EQ(u.y, 20);
  EXPECT_EQ(u.w, 45);
  EXPECT_EQ(u.h, 105);

  u = im_rect_union(zero_w, a);
  EXPECT_EQ(u.x, a.x);
  EXPECT_EQ(u.w, a.w);
  u = im_rect_union(a, zero_h);
  EXPECT_EQ(u.x, a.x);
  EXPECT_EQ(u.h, a.h);
  // An empty first operand gives the second one as it stands, empty or not.
  u = im_rect_union(zero_w, zero_h);
  EXPECT_EQ(u.x, -1000);
  EXPECT_EQ(u.y, 3);
  EXPECT_EQ(u.w, 7);
  EXPECT_EQ(u.h, 0);

  u = im_rect_zero();
  EXPECT_EQ(u.x + u.y + u.w + u.h, 0);
}

}  // namespace
