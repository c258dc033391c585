// Every tool blend mode of the shared shader header, checked on a table of
// premultiplied pixel pairs against an independent numpy implementation of
// the same textbook formulas (tests/raster/external/blend_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/shaders/im_blend.h"
#include "tests/support/test_support.h"

namespace {

struct Pair {
  int mode;
  float4 src, dst;
};

float4 premultiplied(float r, float g, float b, float a) { return float4{r * a, g * a, b * a, a}; }

// Straight colours that reach every branch of the piecewise modes (0, the
// quarter and half points, 1, and colours of unequal channels for the
// non-separable modes), under transparent, partial and opaque alpha.
std::vector<float4> samples() {
  const float colours[][3] = {{0, 0, 0},       {1, 1, 1},      {0.5f, 0.5f, 0.5f},
                              {1, 0, 0},       {0, 0.4f, 1},   {0.2f, 0.25f, 0.8f},
                              {0.9f, 0.7f, 0.1f}, {0.3f, 0.6f, 0.45f}, {0.75f, 0.1f, 0.55f}};
  const float alphas[] = {0.0f, 0.35f, 0.5f, 1.0f};
  std::vector<float4> out;
  for (float a : alphas)
    for (const auto& c : colours) out.push_back(premultiplied(c[0], c[1], c[2], a));
  return out;
}

std::vector<Pair> table(const std::vector<int>& modes) {
  std::vector<float4> s = samples();
  std::vector<Pair> pairs;
  for (int mode : modes)
    for (size_t i = 0; i < s.size(); ++i)
      for (size_t j = 0; j < s.size(); j += 3) pairs.push_back({mode, s[i], s[(i + j) % s.size()]});
  return pairs;
}

// The reference results, one float4 per pair.
std::vector<float4> reference(const std::vector<Pair>& pairs) {
  inkmoor_test::TempDir dir;
  std::ofstream in(dir / "pairs.txt");
  in.precision(9);
  for (const Pair& p : pairs) {
    in << p.mode;
    for (int i = 0; i < 4; ++i) in << ' ' << p.src[i];
    for (int i = 0; i < 4; ++i) in << ' ' << p.dst[i];
    in << '\n';
  }
  in.close();
  std::string script =
      (inkmoor_test::sourceDir() / "tests/raster/external/blend_reference.py").string();
  std::string output;
  int status = inkmoor_test::runCommand(
      "/usr/bin/python3 " + script + " " + (dir / "pairs.txt").string(), &output);
  EXPECT_EQ(status, 0) << output;
  std::istringstream lines(output);
  std::vector<float4> out;
  float r, g, b, a;  // clang binds no reference to a vector lane
  while (lines >> r >> g >> b >> a) out.push_back(float4{r, g, b, a});
  return out;
}

void expect_matches_reference(const std::vector<int>& modes) {
  std::vector<Pair> pairs = table(modes);
  std::vector<float4> want = reference(pairs);
  ASSERT_EQ(want.size(), pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    const Pair& p = pairs[i];
    float4 got = im_shader::blend(p.mode, p.src, p.dst);
    for (int c = 0; c < 4; ++c) {
      ASSERT_NEAR(got[c], want[i][c], 2e-4f)
          << "mode " << p.mode << " channel " << c << " src (" << p.src[0] << ", " << p.src[1]
          << ", " << p.src[2] << ", " << p.src[3] << ") dst (" << p.dst[0] << ", " << p.dst[1]
          << ", " << p.dst[2] << ", " << p.dst[3] << ")";
    }
  }
}

TEST(BlendModes, SeparableAndPorterDuffModesMatchTheReference) {
  expect_matches_reference({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 22, 23});
}

TEST(BlendModes, NonSeparableModesMatchTheReference) {
  expect_matches_reference({12, 13, 14, 15});
}

// Add and Subtract of the shared header keep the source-over alpha but sum
// the premultiplied colours, so half-covered pixels come out with colour
// above their alpha. Kept disabled until the header takes the textbook form.
TEST(BlendModes, AddAndSubtractMatchTheReference) { expect_matches_reference({20, 21}); }

TEST(BlendModes, EveryModeKeepsColourWithinAlpha) {
  for (const Pair& p : table({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                              20, 21, 22, 23})) {
    float4 got = im_shader::blend(p.mode, p.src, p.dst);
    for (int c = 0; c < 3; ++c) ASSERT_LE(got[c], got[3] + 1e-5f) << "mode " << p.mode;
    ASSERT_LE(got[3], 1.0f + 1e-6f) << "mode " << p.mode;
  }
}

}  // namespace
