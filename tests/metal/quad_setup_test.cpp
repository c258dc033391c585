// A quad set up as one primitive carries its first triangle's planes, bit
// for bit as that triangle's own set-up makes them, and is one mapping
// (not split, not refused) exactly when the second triangle's own set-up
// makes the same planes about the same point: over boxes and turned,
// sheared or mirrored parallelograms, either corner order, varyings that
// are affine, constant, not affine, signed zeros and large.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/metal/metal_raster.h"

namespace quad_setup_test {

constexpr int kW = 512, kH = 384, kVaryings = 7;

MTLRasterState state() {
  MTLRasterState s;
  s.viewport = MTLViewport{0, 0, double(kW), double(kH), 0, 1};
  s.scissor = MTLScissorRect{0, 0, size_t(kW), size_t(kH)};
  s.targetWidth = kW;
  s.varyings = kVaryings;
  MTLPrepareRasterState(s);
  return s;
}

// The planes a triangle's own set-up gives it, with its reference point.
struct Planes {
  double refX = 0, refY = 0;
  std::vector<float> values;
  bool operator==(const Planes& o) const {
    return refX == o.refX && refY == o.refY && values.size() == o.values.size() &&
           std::memcmp(values.data(), o.values.data(), values.size() * sizeof(float)) == 0;
  }
};

Planes trianglePlanes(const MTLRasterState& s, const MTLClipVertex* const t[3]) {
  std::vector<MTLSetupTriangle> out;
  std::vector<float> pool;
  MTLSetupTriangles(s, t[0], t[1], t[2], 0, out, pool);
  if (out.size() != 1) return {};
  return {out[0].refX, out[0].refY, {pool.begin() + out[0].planes, pool.begin() + out[0].planes + 3 * kVaryings}};
}

enum class Values { Affine, Constant, NotAffine, SignedZeros, Large };

struct Case {
  const char* name;
  float angle, shear, flipX;  // shape: turned, sheared, mirrored (-1)
  Values values;
  bool secondFromThird;  // second triangle 2, 1, 3 instead of 0, 2, 3
};

TEST(QuadSetupTest, AQuadHasItsTrianglesOwnPlanes) {
  const Case cases[] = {
      {"box", 0, 0, 1, Values::Affine, false},
      {"box, other corner order", 0, 0, 1, Values::Affine, true},
      {"mirrored box", 0, 0, -1, Values::Affine, false},
      {"box, constant varyings", 0, 0, 1, Values::Constant, false},
      {"box, varyings not affine", 0, 0, 1, Values::NotAffine, false},
      {"box, signed zeros", 0, 0, 1, Values::SignedZeros, false},
      {"box, large varyings", 0, 0, 1, Values::Large, true},
      {"turned", 0.7f, 0, 1, Values::Affine, false},
      {"turned and sheared", 2.1f, 0.4f, 1, Values::NotAffine, true},
      {"turned, mirrored", 4.0f, -0.3f, -1, Values::Large, false},
  };
  const MTLRasterState s = state();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0, 1);
  const float cu[4] = {0, 1, 1, 0}, cv[4] = {0, 0, 1, 1};
  for (const Case& c : cases) {
    int quads = 0, mappings = 0;
    for (int round = 0; round < 300; ++round) {
      const float cx = 40 + unit(rng) * (kW - 80), cy = 40 + unit(rng) * (kH - 80);
      const float rx = 0.3f + unit(rng) * 20, ry = c.shear == 0 && round % 2 ? rx : 0.3f + unit(rng) * 20;
      const float co = std::cos(c.angle), sn = std::sin(c.angle);
      MTLClipVertex v[4] = {};
      for (int k = 0; k < 4; ++k) {
        // Corners on the 1/256 pixel grid, so turned ones still form
        // parallelograms once snapped.
        auto grid = [](float p) { return std::round(p * 256) / 256; };
        const float ex = grid(rx * c.flipX * co), ey = grid(rx * c.flipX * sn);
        const float fx = grid(ry * (c.shear * co - sn)), fy = grid(ry * (c.shear * sn + co));
        const float px = grid(cx) + (cu[k] * 2 - 1) * ex + (cv[k] * 2 - 1) * fx;
        const float py = grid(cy) + (cu[k] * 2 - 1) * ey + (cv[k] * 2 - 1) * fy;
        v[k].position = float4{px / kW * 2 - 1, 1 - py / kH * 2, 0, 1};
        const float base = unit(rng) * 3 - 1;
        for (int j = 0; j < kVaryings; ++j) {
          float value = 0;
          switch (c.values) {
            case Values::Affine: value = j % 2 ? cu[k] : cv[k] * (j + 1) + 0.1f * float(j); break;
            case Values::Constant: value = 0.25f * float(j) - 0.5f; break;
            case Values::NotAffine: value = (j == 0 && k == 3) ? base : cu[k] * cv[k] + base; break;
            case Values::SignedZeros: value = (k + j) % 2 ? -0.0f : 0.0f; break;
            case Values::Large: value = (cu[k] + 3 * cv[k]) * 1e30f * float(j + 1) + base; break;
          }
          v[k].varyings[j] = value;
        }
      }
      const MTLClipVertex* first[3] = {&v[0], &v[1], &v[2]};
      const MTLClipVertex* second[3] = {&v[0], &v[2], &v[3]};
      if (c.secondFromThird) {
        // Split along the other diagonal: 0, 1, 3 and 1, 2, 3.
        first[2] = &v[3];
        second[0] = &v[1], second[1] = &v[2], second[2] = &v[3];
      }
      const Planes own = trianglePlanes(s, first), secondOwn = trianglePlanes(s, second);
      // Refused with splits allowed: not a parallelogram once snapped.
      bool shaped = true;
      for (bool split : {true, false}) {
        std::vector<MTLSetupQuad> out;
        std::vector<float> pool;
        const bool taken = MTLTrySetupQuad(s, first, second, 0, out, pool, split);
        if (split) shaped = taken;
        if (!taken) {
          EXPECT_TRUE(!shaped || !(own == secondOwn)) << c.name << " round " << round;
          continue;
        }
        EXPECT_TRUE(shaped) << c.name << " round " << round;
        if (out.empty()) continue;
        ++quads;
        const MTLSetupQuad& q = out[0];
        const Planes quad{q.refX, q.refY, {pool.begin() + q.planes, pool.begin() + q.planes + 3 * kVaryings}};
        EXPECT_TRUE(quad == own) << c.name << " round " << round;
        EXPECT_EQ(q.split, !(own == secondOwn)) << c.name << " round " << round;
        if (q.split) {
          const Planes other{q.refX2, q.refY2,
                             {pool.begin() + q.planes2, pool.begin() + q.planes2 + 3 * kVaryings}};
          EXPECT_TRUE(other == secondOwn) << c.name << " round " << round;
        } else {
          ++mappings;
        }
      }
    }
    EXPECT_GT(quads, 250) << c.name;
    // Split along the other diagonal the planes' reference points differ.
    const bool oneMapping = !c.secondFromThird && (c.values == Values::Affine || c.values == Values::Constant);
    if (oneMapping) {
      EXPECT_GT(mappings, 0) << c.name;
    }
  }
}

}  // namespace quad_setup_test
