// A quad set up as one primitive carries its first triangle's planes, bit
// for bit as that triangle's own set-up makes them, and is one mapping
// (not split, not refused) exactly when the second triangle's own set-up
// makes the same planes about the same point: over boxes and turned,
// sheared or mirrored parallelograms, either corner order, varyings that
// are affine, constant, not affine, signed zeros and large. The set-up of
// upright boxes at clip w 1 (stamps') makes what the general one makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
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
           (values.empty() || std::memcmp(values.data(), o.values.data(), values.size() * sizeof(float)) == 0);
  }
};

Planes trianglePlanes(const MTLRasterState& s, const MTLClipVertex* const t[3]) {
  std::vector<MTLSetupTriangle> out;
  std::vector<float> pool;
  MTLSetupTriangles(s, t[0], t[1], t[2], 0, out, pool);
  if (out.size() != 1) return {};
  const size_t n = 3 * static_cast<size_t>(s.varyings);
  return {out[0].refX, out[0].refY, {pool.begin() + out[0].planes, pool.begin() + out[0].planes + n}};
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

namespace quad_setup_test {

// Every field of two set-up quads, doubles by their bits.
::testing::AssertionResult sameQuad(const MTLSetupQuad& a, const MTLSetupQuad& b) {
  auto bits = [](const void* x, const void* y, size_t n) { return std::memcmp(x, y, n) == 0; };
  const struct {
    bool same;
    const char* what;
  } fields[] = {
      {bits(a.A, b.A, sizeof a.A) && bits(a.B, b.B, sizeof a.B) && bits(a.C, b.C, sizeof a.C), "edges"},
      {bits(a.inv, b.inv, sizeof a.inv), "inv"},
      {a.x0 == b.x0 && a.x1 == b.x1 && a.y0 == b.y0 && a.y1 == b.y1, "bounds"},
      {a.box == b.box && a.split == b.split && a.front == b.front, "kind"},
      {bits(&a.refX, &b.refX, 8) && bits(&a.refY, &b.refY, 8), "reference point"},
      {a.planes == b.planes && a.planes2 == b.planes2 && a.instance == b.instance, "offsets"},
      {a.diagA == b.diagA && a.diagB == b.diagB && a.diagC == b.diagC && a.firstLeft == b.firstLeft, "diagonal"},
      {bits(&a.refX2, &b.refX2, 8) && bits(&a.refY2, &b.refY2, 8), "second reference point"},
  };
  for (const auto& f : fields) {
    if (!f.same) return ::testing::AssertionFailure() << f.what << " differ";
  }
  return ::testing::AssertionSuccess();
}

// The varyings stamps hand over: corner u and v, then values that are the
// same at every corner (colours, including zeros of either sign), the
// canvas position (affine), or none of these.
enum class Form { StampNew, Stamp, Color, OddCount, NotAffine, Large };

struct BoxCase {
  const char* name;
  float minR, maxR;  // half sizes in pixels (negative: mirrored)
  float grid;        // > 0: centres on multiples of 1 / grid, plus `offset`
  float offset;
  float spread;      // centres up to this far beyond the scissor
  MTLScissorRect scissor;
  int layout;        // index orders (kLayouts)
  Form form;
  MTLCullMode cull;
  float turn, w, z;  // not upright at w 1 inside the volume: not the box set-up's
};

// Six indices over corners 0-3 and where each corner sits (u, v): the
// stage's quads, the live strokes' strip order, the other diagonal (its
// first side along x, not y), a reversed winding, and the second triangle
// from another corner.
struct Layout {
  int corner[6];
  float u[4], v[4];
};
const Layout kLayouts[] = {
    {{0, 1, 2, 0, 2, 3}, {0, 1, 1, 0}, {0, 0, 1, 1}},
    {{0, 1, 2, 2, 1, 3}, {0, 1, 0, 1}, {0, 0, 1, 1}},
    {{0, 1, 3, 1, 2, 3}, {0, 1, 1, 0}, {0, 0, 1, 1}},
    {{0, 2, 1, 0, 3, 2}, {0, 1, 1, 0}, {0, 0, 1, 1}},
    {{0, 1, 2, 2, 3, 0}, {0, 1, 1, 0}, {0, 0, 1, 1}},
};

int varyingCount(Form f) {
  switch (f) {
    case Form::Stamp: return 12;
    case Form::Color: return 10;
    case Form::OddCount: return 7;
    default: return 6;
  }
}

TEST(QuadSetupTest, ABoxSetsUpAsTheGeneralPathDoes) {
  const MTLScissorRect all{0, 0, size_t(kW), size_t(kH)};
  const BoxCase cases[] = {
      {"stamps", 0.5f, 12, 0, 0, 20, all, 0, Form::StampNew, MTLCullModeNone, 0, 1, 0},
      {"sub-pixel", 0.002f, 0.45f, 0, 0, 4, all, 0, Form::StampNew, MTLCullModeNone, 0, 1, 0},
      {"on pixel centres", 1, 6, 1, 0.5f, 4, all, 0, Form::StampNew, MTLCullModeNone, 0, 1, 0},
      {"on pixel corners", 1, 6, 1, 0, 4, all, 0, Form::Stamp, MTLCullModeNone, 0, 1, 0},
      {"on a 1/256 grid", 0.25f, 3, 256, 0, 4, all, 1, Form::Color, MTLCullModeNone, 0, 1, 0},
      {"off the target's edges", 5, 60, 0, 0, 70, all, 0, Form::StampNew, MTLCullModeNone, 0, 1, 0},
      {"scissored", 2, 40, 0, 0, 30, {37, 21, 101, 90}, 2, Form::StampNew, MTLCullModeNone, 0, 1, 0},
      {"thin scissor", 1, 20, 0, 0, 30, {250, 0, 1, size_t(kH)}, 0, Form::OddCount, MTLCullModeNone, 0, 1, 0},
      {"huge", 300, 5000, 0, 0, 100, all, 0, Form::Stamp, MTLCullModeNone, 0, 1, 0},
      {"strip order", 0.5f, 12, 0, 0, 20, all, 1, Form::StampNew, MTLCullModeNone, 0, 1, 0},
      {"first side along x", 0.5f, 12, 0, 0, 20, all, 2, Form::Color, MTLCullModeNone, 0, 1, 0},
      {"mirrored", -12, -0.5f, 0, 0, 20, all, 0, Form::StampNew, MTLCullModeNone, 0, 1, 0},
      {"mirrored, back culled", -12, -0.5f, 0, 0, 20, all, 1, Form::Color, MTLCullModeBack, 0, 1, 0},
      {"reversed, front culled", 0.5f, 12, 0, 0, 20, all, 3, Form::StampNew, MTLCullModeFront, 0, 1, 0},
      {"not affine", 0.5f, 12, 0, 0, 20, all, 0, Form::NotAffine, MTLCullModeNone, 0, 1, 0},
      {"large varyings", 0.5f, 12, 0, 0, 20, all, 2, Form::Large, MTLCullModeNone, 0, 1, 0},
      {"turned", 2, 12, 0, 0, 20, all, 0, Form::StampNew, MTLCullModeNone, 0.3f, 1, 0},
      {"clip w 2", 2, 12, 0, 0, 20, all, 0, Form::StampNew, MTLCullModeNone, 0, 2, 0},
      {"behind the far plane", 2, 12, 0, 0, 20, all, 0, Form::StampNew, MTLCullModeNone, 0, 1, 1.5f},
      {"beyond the guard band", 4e6f, 5e6f, 0, 0, 20, all, 1, Form::StampNew, MTLCullModeNone, 0, 1, 0},
  };
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> unit(0, 1);
  for (const BoxCase& c : cases) {
    MTLRasterState s = state();
    s.scissor = c.scissor;
    s.cull = c.cull;
    s.varyings = varyingCount(c.form);
    const Layout& layout = kLayouts[c.layout];
    MTLQuadCorners roles;
    ASSERT_TRUE(MTLQuadCornersOf(layout.corner, &roles)) << c.name;
    const bool boxes = c.turn == 0 && c.w == 1 && c.z == 0 && c.minR < 1e6f;
    int taken = 0, kept = 0;
    for (int round = 0; round < 200; ++round) {
      auto centre = [&](float from, float size) {  // about the scissor
        float p = from - c.spread + unit(rng) * (size + 2 * c.spread);
        return c.grid > 0 ? std::round(p * c.grid) / c.grid + c.offset : p;
      };
      const float cx = centre(float(c.scissor.x), float(c.scissor.width));
      const float cy = centre(float(c.scissor.y), float(c.scissor.height));
      // (Negative half sizes mirror the box along x.)
      const float rx = c.minR + unit(rng) * (c.maxR - c.minR);
      const float ry = std::fabs(round % 3 ? rx : c.minR + unit(rng) * (c.maxR - c.minR));
      const float co = std::cos(c.turn), sn = std::sin(c.turn);
      float same[12];
      for (float& v : same) v = unit(rng) * 2 - 1;
      same[3] = round % 4 ? same[3] : -0.0f, same[4] = round % 5 ? same[4] : 0.0f;
      MTLClipVertex v[4] = {};
      for (int k = 0; k < 4; ++k) {
        const float u = layout.u[k], w = layout.v[k];
        const float ex = (u * 2 - 1) * rx, ey = (w * 2 - 1) * ry;
        const float px = cx + ex * co - ey * sn, py = cy + ex * sn + ey * co;
        v[k].position = float4{(px / kW * 2 - 1) * c.w, (1 - py / kH * 2) * c.w, k == 2 ? c.z : 0, c.w};
        float* out = v[k].varyings;
        switch (c.form) {
          case Form::StampNew: {
            const float vary[6] = {u, w, same[2], same[3], same[4], same[5]};
            std::copy(vary, vary + 6, out);
            break;
          }
          case Form::Stamp: {
            const float vary[12] = {u,       w,       same[2], px,      py,       same[5],
                                    same[6], same[7], same[8], same[9], same[10], same[11]};
            std::copy(vary, vary + 12, out);
            break;
          }
          case Form::Color: {
            const float vary[10] = {u,       w,       same[2], same[3], same[4],
                                    same[5], same[6], same[7], same[8], same[9]};
            std::copy(vary, vary + 10, out);
            break;
          }
          case Form::OddCount: {
            const float vary[7] = {u, w, same[2], px * 0.01f, same[3], same[4], -0.0f};
            std::copy(vary, vary + 7, out);
            break;
          }
          case Form::NotAffine: {
            const float vary[6] = {u * w, w, same[2], k == 3 ? same[4] : same[3], same[4], u};
            std::copy(vary, vary + 6, out);
            break;
          }
          case Form::Large: {
            const float inf = std::numeric_limits<float>::infinity();
            const float vary[6] = {u * 3e38f, w * -1e38f, inf, same[3] * 1e30f, -inf, (u + w) * 1e-38f};
            std::copy(vary, vary + 6, out);
            break;
          }
        }
      }
      const MTLClipVertex* first[3] = {&v[layout.corner[0]], &v[layout.corner[1]], &v[layout.corner[2]]};
      const MTLClipVertex* second[3] = {&v[layout.corner[3]], &v[layout.corner[4]], &v[layout.corner[5]]};
      for (bool split : {false, true}) {
        std::vector<MTLSetupQuad> general, box;
        std::vector<float> generalPool, boxPool;
        const bool byGeneral = MTLTrySetupQuad(s, first, second, 7, general, generalPool, split);
        const bool byBox = MTLTrySetupBox(s, roles, v, 7, box, boxPool, split);
        const std::string where =
            std::string(c.name) + ", round " + std::to_string(round) + (split ? ", split" : "");
        if (!boxes) {
          EXPECT_FALSE(byBox) << where;
          continue;
        }
        // The box set-up declines only what the general one does.
        ASSERT_EQ(byBox, byGeneral) << where;
        taken += byBox;
        ASSERT_EQ(box.size(), general.size()) << where;
        if (box.empty()) continue;
        ++kept;
        EXPECT_TRUE(box[0].box) << where;
        EXPECT_TRUE(sameQuad(box[0], general[0])) << where;
        ASSERT_EQ(boxPool.size(), generalPool.size()) << where;
        EXPECT_EQ(std::memcmp(boxPool.data(), generalPool.data(), boxPool.size() * sizeof(float)), 0)
            << where;
      }
    }
    if (boxes) {
      // Most rounds make a quad (sub-pixel boxes and scissors drop some).
      EXPECT_GT(taken, 200) << c.name;
      if (c.cull == MTLCullModeNone) {
        EXPECT_GT(kept, 20) << c.name;
      }
    }
  }
}

// What a step makes of the quad before it: moved, grown, a varying's bits
// changed at one corner, or its corners taken in another order.
struct Step {
  const char* name;
  float dx, dy;     // moved by (pixels, on the 1/256 grid)
  float grow;       // the right-hand corners moved right by this much
  int corner;       // >= 0: this corner's varying `varying` set to `value`
  int varying;
  float value;
  int layout;       // index order (kLayouts)
  bool differs;     // its triangles' planes are known not to be the first quad's
};

// A quad set up right after another has the planes its own triangles'
// set-ups give it, and is split exactly where those differ, whether it
// matches the quad before in every way its planes are worked out from
// (its corners' places about its first corner, their order and the bits
// of their varyings) or in all but one: set-up may take the last quad's
// planes again only where it matches in all.
TEST(QuadSetupTest, AQuadAfterAnotherHasItsOwnPlanes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Step steps[] = {
      {"the same again", 0, 0, 0, -1, 0, 0, 0, false},
      {"moved by whole 1/256 pixels", 3.0f / 256, -5.0f / 256, 0, -1, 0, 0, 0, false},
      {"moved by whole pixels", -40, 17, 0, -1, 0, 0, 0, false},
      {"a 1/256 pixel wider", 0, 0, 1.0f / 256, -1, 0, 0, 0, true},
      {"its first corner's zero negative", 0, 0, 0, 0, 2, -0.0f, 0, true},
      {"its last corner's value an ulp up", 0, 0, 0, 3, 4, std::nextafter(1.5f, 2.0f), 0, true},
      {"its last corner's value off the plane", 0, 0, 0, 3, 5, 0.25f, 0, true},
      {"a not-a-number of the other sign", 0, 0, 0, 1, 3, -nan, 0, false},
      {"a middle corner's last varying", 0, 0, 0, 2, 5, 7.0f, 0, true},
      {"a middle corner's seventh varying", 0, 0, 0, 2, 6, 7.0f, 0, true},
      {"the strip order", 0, 0, 0, -1, 0, 0, 1, false},
      {"the other diagonal", 0, 0, 0, -1, 0, 0, 2, false},
      {"the other winding", 0, 0, 0, -1, 0, 0, 3, false},
      {"the second triangle from another corner", 0, 0, 0, -1, 0, 0, 4, true},
  };
  MTLRasterState s = state();
  // A box on the 1/256 pixel grid (exact in clip space, so moving it by
  // whole 1/256 pixels keeps its corners' places about each other).
  auto quad = [&](const Step* step, MTLClipVertex (&v)[4], const Layout& layout) {
    const float x0 = 100 + 17.0f / 256, y0 = 60 + 3.0f / 256, w = 5 + 9.0f / 256, h = 4 + 1.0f / 256;
    for (int k = 0; k < 4; ++k) {
      const float u = layout.u[k], t = layout.v[k];
      float px = x0 + u * w, py = y0 + t * h;
      if (step) px += step->dx + u * step->grow, py += step->dy;
      v[k].position = float4{px / kW * 2 - 1, 1 - py / kH * 2, 0, 1};
      const float vary[kVaryings] = {u, t, 0.0f, nan, 1.5f, u * 0.7f + t * 0.2f, 0.3f};
      std::copy(vary, vary + kVaryings, v[k].varyings);
      if (step && step->corner == k) v[k].varyings[step->varying] = step->value;
    }
  };
  const Layout& first = kLayouts[0];
  // Six varyings (the stamp brush's, compared word by word) and seven.
  for (int varyings : {6, kVaryings}) {
    s.varyings = varyings;
    const size_t n = 3 * static_cast<size_t>(varyings);
    for (const Step& step : steps) {
      const Layout& layout = kLayouts[step.layout];
      MTLQuadCorners roles;
      ASSERT_TRUE(MTLQuadCornersOf(layout.corner, &roles)) << step.name;
      for (bool byBox : {false, true}) {
        for (bool split : {false, true}) {
          const std::string where = std::string(step.name) + (byBox ? ", box" : "") + (split ? ", split" : "") +
                                    ", " + std::to_string(varyings) + " varyings";
          MTLClipVertex before[4], v[4];
          quad(nullptr, before, first);
          quad(&step, v, layout);
          std::vector<MTLSetupQuad> out;
          std::vector<float> pool;
          // The quad before (made or refused), then this one.
          const MTLClipVertex* b0[3] = {&before[first.corner[0]], &before[first.corner[1]], &before[first.corner[2]]};
          const MTLClipVertex* b1[3] = {&before[first.corner[3]], &before[first.corner[4]], &before[first.corner[5]]};
          MTLQuadCorners firstRoles;
          ASSERT_TRUE(MTLQuadCornersOf(first.corner, &firstRoles));
          if (byBox) {
            MTLTrySetupBox(s, firstRoles, before, 0, out, pool, split);
          } else {
            MTLTrySetupQuad(s, b0, b1, 0, out, pool, split);
          }
          const size_t kept = out.size();
          const MTLClipVertex* t0[3] = {&v[layout.corner[0]], &v[layout.corner[1]], &v[layout.corner[2]]};
          const MTLClipVertex* t1[3] = {&v[layout.corner[3]], &v[layout.corner[4]], &v[layout.corner[5]]};
          const bool taken = byBox ? MTLTrySetupBox(s, roles, v, 0, out, pool, split)
                                   : MTLTrySetupQuad(s, t0, t1, 0, out, pool, split);
          const Planes own = trianglePlanes(s, t0), secondOwn = trianglePlanes(s, t1);
          if (step.differs && step.varying < varyings) {
            // The quad before's triangles' planes (about the moved reference
            // points) are no stand-in for these.
            Planes earlier = trianglePlanes(s, b0), secondEarlier = trianglePlanes(s, b1);
            earlier.refX += step.dx, earlier.refY += step.dy;
            secondEarlier.refX += step.dx, secondEarlier.refY += step.dy;
            EXPECT_FALSE(earlier == own && secondEarlier == secondOwn) << where;
          }
          if (!taken) {
            EXPECT_FALSE(split) << where;
            EXPECT_FALSE(own == secondOwn) << where;
            continue;
          }
          ASSERT_EQ(out.size(), kept + 1) << where;
          const MTLSetupQuad& q = out[kept];
          const Planes got{q.refX, q.refY, {pool.begin() + q.planes, pool.begin() + q.planes + n}};
          EXPECT_TRUE(got == own) << where;
          EXPECT_EQ(q.split, !(own == secondOwn)) << where;
          if (q.split) {
            const Planes other{q.refX2, q.refY2, {pool.begin() + q.planes2, pool.begin() + q.planes2 + n}};
            EXPECT_TRUE(other == secondOwn) << where;
          }
        }
      }
    }
  }
}

// A box in a run of boxes set up one after another, each from the one
// before: where it stands and its size (pixels on the 1/256 grid; a
// negative width mirrors it), its index order, the state it is set up
// under, and the varyings of its corners.
struct RunBox {
  const char* name;
  float x, y, w, h;
  int layout;
  MTLCullMode cull;
  MTLWinding winding;
  bool split;
  int varyings;
  float value;  // varying 2 at corner 3 (0.5 at the others)
  MTLScissorRect scissor;
  bool after;   // set up after another quad of its own planes (by the general set-up)
};

// Each box of a run set up by the box set-up, into the pool the boxes
// before filled, is the quad the general set-up makes of it alone, with
// the same planes: whether it is the box before moved (by whole pixels, by
// 1/256 pixels, partly off the target, beside the scissor and back, with
// or without another quad between them) or differs from it in its size,
// mirroring, index order (even one where only the second triangle's
// first corner differs), culling, winding, splitting, a corner's varying
// or their count.
TEST(QuadSetupTest, ABoxAfterAnotherIsTheQuadItMakesAlone) {
  const MTLScissorRect all{0, 0, size_t(kW), size_t(kH)}, right{300, 0, 212, size_t(kH)};
  const MTLCullMode none = MTLCullModeNone, back = MTLCullModeBack, front = MTLCullModeFront;
  const MTLWinding cw = MTLWindingClockwise, ccw = MTLWindingCounterClockwise;
  const RunBox run[] = {
      {"no varyings", 100 + 17.0f / 256, 60 + 3.0f / 256, 4.5f, 4.5f, 0, none, cw, false, 0, 0.5f, all, false},
      {"no varyings, moved", 130, 61, 4.5f, 4.5f, 0, none, cw, false, 0, 0.5f, all, false},
      {"first", 100 + 17.0f / 256, 60 + 3.0f / 256, 4.5f, 4.5f, 0, none, cw, false, 6, 0.5f, all, false},
      {"the same again", 100 + 17.0f / 256, 60 + 3.0f / 256, 4.5f, 4.5f, 0, none, cw, false, 6, 0.5f, all, false},
      {"moved by whole pixels", 141 + 17.0f / 256, 43 + 3.0f / 256,
        4.5f, 4.5f, 0, none, cw, false, 6, 0.5f, all, false},
      {"moved by 1/256 pixels", 141 + 90.0f / 256, 43 + 1.0f / 256,
        4.5f, 4.5f, 0, none, cw, false, 6, 0.5f, all, false},
      {"after another quad", 151 + 90.0f / 256, 43 + 1.0f / 256, 4.5f, 4.5f, 0, none, cw, false, 6, 0.5f, all, true},
      {"partly off the target", -2 + 5.0f / 256, 200, 4.5f, 4.5f, 0, none, cw, false, 6, 0.5f, all, false},
      {"beside the scissor", 120, 200, 4.5f, 4.5f, 0, none, cw, false, 6, 0.5f, right, false},
      {"back in the scissor", 320 + 9.0f / 256, 200, 4.5f, 4.5f, 0, none, cw, false, 6, 0.5f, right, false},
      {"across the scissor's edge", 298 + 9.0f / 256, 201, 4.5f, 4.5f, 0, none, cw, false, 6, 0.5f, right, false},
      {"a 1/256 pixel wider", 80, 90, 4.5f + 1.0f / 256, 4.5f, 0, none, cw, false, 6, 0.5f, all, false},
      {"mirrored", 80, 90, -4.5f - 1.0f / 256, 4.5f, 0, none, cw, false, 6, 0.5f, all, false},
      {"back faces culled", 80, 90, -4.5f - 1.0f / 256, 4.5f, 0, back, cw, false, 6, 0.5f, all, false},
      {"front faces culled", 80, 90, -4.5f - 1.0f / 256, 4.5f, 0, front, cw, false, 6, 0.5f, all, false},
      {"the other winding", 80, 90, -4.5f - 1.0f / 256, 4.5f, 0, front, ccw, false, 6, 0.5f, all, false},
      {"the strip order", 80, 90, 4.5f, 4.5f, 1, none, cw, true, 6, 0.5f, all, false},
      {"the strip order moved", 90, 91, 4.5f, 4.5f, 1, none, cw, true, 6, 0.5f, all, false},
      {"the strip order unsplit", 90, 91, 4.5f, 4.5f, 1, none, cw, false, 6, 0.5f, all, false},
      {"the stage's order, split", 90, 91, 4.5f, 4.5f, 0, none, cw, true, 6, 0.5f, all, false},
      {"the second triangle from another corner", 90, 91, 4.5f, 4.5f, 4, none, cw, true, 6, 0.5f, all, false},
      {"the other diagonal", 90, 91, 4.5f, 4.5f, 2, none, cw, true, 6, 0.5f, all, false},
      {"a corner's varying", 90, 91, 4.5f, 4.5f, 2, none, cw, true, 6, 0.75f, all, false},
      {"that moved", 95, 91, 4.5f, 4.5f, 2, none, cw, true, 6, 0.75f, all, false},
      {"seven varyings", 95, 91, 4.5f, 4.5f, 2, none, cw, true, 7, 0.75f, all, false},
      {"seven moved", 99, 97, 4.5f, 4.5f, 2, none, cw, true, 7, 0.75f, all, false},
      {"seven after another quad", 99, 98, 4.5f, 4.5f, 2, none, cw, true, 7, 0.75f, all, true},
  };
  std::vector<MTLSetupQuad> out;
  std::vector<float> pool;
  // Twice, the second time after the run's last box.
  for (int pass = 0; pass < 2; ++pass) {
    for (const RunBox& b : run) {
      const std::string where = std::string(b.name) + ", pass " + std::to_string(pass);
      MTLRasterState s = state();
      s.scissor = b.scissor;
      s.cull = b.cull;
      s.winding = b.winding;
      s.varyings = b.varyings;
      const Layout& layout = kLayouts[b.layout];
      MTLQuadCorners roles;
      ASSERT_TRUE(MTLQuadCornersOf(layout.corner, &roles)) << where;
      MTLClipVertex v[4] = {};
      for (int k = 0; k < 4; ++k) {
        const float px = b.x + layout.u[k] * b.w, py = b.y + layout.v[k] * b.h;
        v[k].position = float4{px / kW * 2 - 1, 1 - py / kH * 2, 0, 1};
        const float vary[7] = {layout.u[k], layout.v[k], k == 3 ? b.value : 0.5f, -0.0f, 0.25f, 1.5f, 0.3f};
        std::copy(vary, vary + 7, v[k].varyings);
      }
      const MTLClipVertex* first[3] = {&v[layout.corner[0]], &v[layout.corner[1]], &v[layout.corner[2]]};
      const MTLClipVertex* second[3] = {&v[layout.corner[3]], &v[layout.corner[4]], &v[layout.corner[5]]};
      if (b.after) {
        // The same corners with their varyings scaled: other planes, as many floats.
        MTLClipVertex t[4];
        for (int k = 0; k < 4; ++k) {
          t[k] = v[k];
          for (float& value : t[k].varyings) value *= 3;
        }
        const MTLClipVertex* t0[3] = {&t[layout.corner[0]], &t[layout.corner[1]], &t[layout.corner[2]]};
        const MTLClipVertex* t1[3] = {&t[layout.corner[3]], &t[layout.corner[4]], &t[layout.corner[5]]};
        ASSERT_TRUE(MTLTrySetupQuad(s, t0, t1, 8, out, pool, true)) << where;
      }
      std::vector<MTLSetupQuad> alone;
      std::vector<float> alonePool;
      const bool general = MTLTrySetupQuad(s, first, second, 9, alone, alonePool, b.split);
      const size_t kept = out.size();
      ASSERT_EQ(MTLTrySetupBox(s, roles, v, 9, out, pool, b.split), general) << where;
      ASSERT_EQ(out.size() - kept, alone.size()) << where;
      if (alone.empty()) continue;
      // The planes by their values: where they lie in the pool is the set-up's choice.
      MTLSetupQuad q = out.back();
      const size_t n = 3 * static_cast<size_t>(b.varyings);
      const Planes got{q.refX, q.refY, {pool.begin() + q.planes, pool.begin() + q.planes + n}};
      const MTLSetupQuad& a = alone[0];
      EXPECT_TRUE(got == Planes({a.refX, a.refY, {alonePool.begin() + a.planes, alonePool.begin() + a.planes + n}}))
          << where;
      if (a.split) {
        const Planes other{q.refX2, q.refY2, {pool.begin() + q.planes2, pool.begin() + q.planes2 + n}};
        EXPECT_TRUE(other == Planes({a.refX2, a.refY2,
                                     {alonePool.begin() + a.planes2, alonePool.begin() + a.planes2 + n}}))
            << where;
      }
      q.planes = a.planes, q.planes2 = a.planes2;
      EXPECT_TRUE(sameQuad(q, a)) << where;
    }
  }
}

// One step of a draw of boxes: a box (where it stands, its size, varying
// 2 at corner 3), a turned quad between boxes (not a box: the draw sets it
// up as a quad, its planes added to the pool), or a box of another draw
// (no varyings, unsplit) set up on the same thread meanwhile.
enum class DrawStep { Box, Turned, OtherDraw };

struct DrawBox {
  const char* name;
  DrawStep step;
  float x, y, w, h;
  float value;
};

// The boxes of one draw set up as one run are, bit for bit, the quads and
// pool MTLTrySetupBox makes of them one at a time (each of those is the
// general set-up's quad: ABoxAfterAnotherIsTheQuadItMakesAlone): whether a
// box is the one before moved, dropped beside the scissor, after a quad of
// other planes, of another size or varying, or after another draw kept a
// box of its own on the thread; for six varyings (compared as words) and
// seven, split or not, in the stage's order and the strip order.
TEST(QuadSetupTest, TheBoxesOfADrawAreTheOnesEachMakesAlone) {
  const DrawBox draw[] = {
      {"first", DrawStep::Box, 100 + 17.0f / 256, 60 + 3.0f / 256, 4.5f, 4.5f, 0.5f},
      {"the same again", DrawStep::Box, 100 + 17.0f / 256, 60 + 3.0f / 256, 4.5f, 4.5f, 0.5f},
      {"moved by 1/256 pixels", DrawStep::Box, 100 + 90.0f / 256, 61 + 1.0f / 256, 4.5f, 4.5f, 0.5f},
      {"moved by whole pixels", DrawStep::Box, 141 + 90.0f / 256, 43 + 1.0f / 256, 4.5f, 4.5f, 0.5f},
      {"beside the scissor", DrawStep::Box, 470, 43, 4.5f, 4.5f, 0.5f},
      {"back in", DrawStep::Box, 150, 44, 4.5f, 4.5f, 0.5f},
      {"a turned quad", DrawStep::Turned, 150, 44, 4.5f, 4.5f, 0.5f},
      {"after the turned quad", DrawStep::Box, 152, 44, 4.5f, 4.5f, 0.5f},
      {"moved on", DrawStep::Box, 154 + 5.0f / 256, 44, 4.5f, 4.5f, 0.5f},
      {"a 1/256 pixel wider", DrawStep::Box, 156, 44, 4.5f + 1.0f / 256, 4.5f, 0.5f},
      {"the first size again", DrawStep::Box, 158, 44, 4.5f, 4.5f, 0.5f},
      {"a corner's varying", DrawStep::Box, 160, 44, 4.5f, 4.5f, 0.75f},
      {"another draw's box", DrawStep::OtherDraw, 160, 44, 4.5f, 4.5f, 0.75f},
      {"after it", DrawStep::Box, 162, 44, 4.5f, 4.5f, 0.75f},
      {"moved on again", DrawStep::Box, 164 + 3.0f / 256, 45, 4.5f, 4.5f, 0.75f},
  };
  const MTLScissorRect left{0, 0, 400, size_t(kH)};
  auto corners = [](const DrawBox& b, const Layout& layout, float turn, MTLClipVertex (&v)[4]) {
    for (int k = 0; k < 4; ++k) {
      const float u = layout.u[k] - 0.5f, t = layout.v[k] - 0.5f;
      const float px = b.x + b.w * (u * std::cos(turn) - t * std::sin(turn));
      const float py = b.y + b.h * (u * std::sin(turn) + t * std::cos(turn));
      v[k] = MTLClipVertex{};
      v[k].position = float4{px / kW * 2 - 1, 1 - py / kH * 2, 0, 1};
      const float vary[7] = {layout.u[k], layout.v[k], k == 3 ? b.value : 0.5f, -0.0f, 0.25f, 1.5f, 0.3f};
      std::copy(vary, vary + 7, v[k].varyings);
    }
  };
  for (int varyings : {6, kVaryings}) {
    for (int order : {0, 1}) {
      for (bool split : {false, true}) {
        MTLRasterState s = state();
        s.scissor = left;
        s.varyings = varyings;
        MTLRasterState other = state();  // another draw's: no varyings
        other.varyings = 0;
        const Layout& layout = kLayouts[order];
        MTLQuadCorners roles, otherRoles;
        ASSERT_TRUE(MTLQuadCornersOf(layout.corner, &roles));
        ASSERT_TRUE(MTLQuadCornersOf(kLayouts[0].corner, &otherRoles));
        struct Made {
          std::vector<MTLSetupQuad> out;
          std::vector<float> pool;
          std::vector<bool> taken;  // unsplit, a box whose triangles' planes differ is not
        } alone, byRun;
        for (bool run : {false, true}) {
          Made& made = run ? byRun : alone;
          // Both start with another draw's box kept on the thread.
          std::vector<MTLSetupQuad> elsewhere;
          std::vector<float> elsewherePool;
          MTLClipVertex v[4];
          corners(draw[0], kLayouts[0], 0, v);
          ASSERT_TRUE(MTLTrySetupBox(other, otherRoles, v, 0, elsewhere, elsewherePool));
          MTLBoxRun boxes(s, roles, split);
          MTLBoxRun otherBoxes(other, otherRoles, false);
          for (const DrawBox& b : draw) {
            const std::string where = std::string(b.name) + ", " + std::to_string(varyings) + " varyings, order " +
                                      std::to_string(order) + (split ? ", split" : "") + (run ? ", run" : "");
            if (b.step == DrawStep::OtherDraw) {
              corners(b, kLayouts[0], 0, v);
              ASSERT_TRUE(run ? otherBoxes.take(v, 1, elsewhere, elsewherePool)
                              : MTLTrySetupBox(other, otherRoles, v, 1, elsewhere, elsewherePool))
                  << where;
              continue;
            }
            corners(b, layout, b.step == DrawStep::Turned ? 0.3f : 0.0f, v);
            const bool taken = run ? boxes.take(v, 2, made.out, made.pool)
                                   : MTLTrySetupBox(s, roles, v, 2, made.out, made.pool, split);
            made.taken.push_back(taken);
            if (b.step == DrawStep::Turned) {
              ASSERT_FALSE(taken) << where;
              // As the draw sets it up: a quad of planes of its own.
              const MTLClipVertex* first[3] = {&v[layout.corner[0]], &v[layout.corner[1]], &v[layout.corner[2]]};
              const MTLClipVertex* second[3] = {&v[layout.corner[3]], &v[layout.corner[4]], &v[layout.corner[5]]};
              ASSERT_TRUE(MTLTrySetupQuad(s, first, second, 2, made.out, made.pool, true)) << where;
            }
          }
        }
        const std::string where =
            std::to_string(varyings) + " varyings, order " + std::to_string(order) + (split ? ", split" : "");
        EXPECT_EQ(byRun.taken, alone.taken) << where;
        ASSERT_EQ(byRun.out.size(), alone.out.size()) << where;
        // Unsplit, the strip order's triangles have planes of their own:
        // its boxes are refused, the others taken (one dropped).
        EXPECT_GE(alone.out.size(), split ? 13u : order == 0 ? 10u : 1u) << where;
        for (size_t i = 0; i < alone.out.size(); ++i) EXPECT_TRUE(sameQuad(byRun.out[i], alone.out[i])) << where << ", " << i;
        ASSERT_EQ(byRun.pool.size(), alone.pool.size()) << where;
        EXPECT_EQ(std::memcmp(byRun.pool.data(), alone.pool.data(), alone.pool.size() * sizeof(float)), 0) << where;
      }
    }
  }
}

}  // namespace quad_setup_test

namespace quad_split_test {

// The first pixel of row y's right part, clamped to the row's covered
// pixels [lo, hi): the first pixel inside the diagonal (when it holds the
// right part) or the first outside (the left part), by its edge function
// read at every pixel centre.
int32_t splitByEdgeFunction(const MTLSetupQuad& q, int y, int32_t lo, int32_t end) {
  auto inside = [&](int64_t x) {
    return q.diagA * (x * kMTLSubpixel + kMTLSubpixel / 2) + q.diagB * (int64_t{y} * kMTLSubpixel + kMTLSubpixel / 2) +
               q.diagC >=
           0;
  };
  int64_t m = q.x1;  // the first pixel of the right part
  for (int64_t x = q.x0; x < q.x1; ++x)
    if (q.diagA > 0 ? inside(x) : !inside(x)) {
      m = x;
      break;
    }
  if (q.diagA == 0) m = inside(q.x0) ? end : lo;  // the whole row is the left part, or none of it
  return std::clamp(static_cast<int32_t>(m), lo, std::max(lo, end));
}

// The diagonal from (px, py) to (qx, qy), with the fill rule's constant.
void setDiagonal(MTLSetupQuad& q, int64_t px, int64_t py, int64_t qx, int64_t qy) {
  q.diagA = py - qy;
  q.diagB = qx - px;
  const bool topLeft = q.diagA > 0 || (q.diagA == 0 && q.diagB > 0);
  q.diagC = -(q.diagA * px + q.diagB * py) - (topLeft ? 0 : 1);
}

// Where each row of a split quad divides, against the diagonal's edge
// function read at every pixel centre: the first pixel inside it (it
// holds the right part) or the first outside (the left part), clamped to
// the row's covered pixels; over diagonals leaning either way, steep and
// shallow, both sides of the fill rule, flat ones, rows from far above,
// and columns that end before or start after the crossing.
TEST(QuadSplitRows, EachRowDividesWhereTheDiagonalCrossesIt) {
  std::mt19937 rng(41);
  std::uniform_int_distribution<int64_t> at(-40 * kMTLSubpixel, 300 * kMTLSubpixel);
  for (int i = 0; i < 400; ++i) {
    int64_t px = at(rng), py = at(rng), qx = at(rng), qy = at(rng);
    if (i % 7 == 0) qy = py;  // flat
    if (i % 7 == 1) qx = px;  // upright
    if (px == qx && py == qy) continue;
    MTLSetupQuad q;
    setDiagonal(q, px, py, qx, qy);
    q.x0 = static_cast<int32_t>(rng() % 100);
    q.x1 = q.x0 + 1 + static_cast<int32_t>(rng() % 200);
    const int y0 = static_cast<int>(rng() % 300) - 60, y1 = y0 + 1 + static_cast<int>(rng() % 90);
    std::vector<int32_t> xs, xe, xm(static_cast<size_t>(y1 - y0)), want;
    for (int y = y0; y < y1; ++y) {
      const int32_t a = q.x0 + static_cast<int32_t>(rng() % static_cast<uint32_t>(q.x1 - q.x0 + 1));
      xs.push_back(a);
      xe.push_back(y % 5 == 0 ? a - 1 : a + static_cast<int32_t>(rng() % static_cast<uint32_t>(q.x1 - a + 1)));
      want.push_back(splitByEdgeFunction(q, y, xs.back(), xe.back()));
    }
    MTLQuadSplitRows(q, y0, y1, xs.data(), xe.data(), xm.data());
    EXPECT_EQ(xm, want) << "diagonal " << q.diagA << " " << q.diagB << " " << q.diagC << " rows " << y0 << ".." << y1;
  }
}

// A diagonal that moves by whole pixels a row (a square box's corner to
// corner, one pixel a row; or two, three, ... where it runs flatter)
// steps without the remainder: the same rows against the edge function,
// at every sub-pixel place of its corners, leaning either way, both sides
// of the fill rule, over rows above, through and below the box, with
// columns that clamp the crossing on either side; near the origin (the
// rows worked out in 32 bits) and half a billion pixels off (in 64).
TEST(QuadSplitRows, ADiagonalOfWholePixelsARowDividesAsTheEdgeFunction) {
  std::mt19937 rng(43);
  int cases = 0;
  for (int64_t far : {int64_t{0}, (int64_t{1} << 29) + 5}) {
    for (int pixels : {1, 2, 3, 5}) {
      for (int sub = 0; sub < kMTLSubpixel; sub += 17) {
        for (int lean : {1, -1}) {
          for (int down : {1, -1}) {
            const int64_t side = (4 + static_cast<int64_t>(rng() % 40)) * kMTLSubpixel;
            const int64_t px = (20 + far) * kMTLSubpixel + sub, py = 30 * kMTLSubpixel + (sub * 7) % kMTLSubpixel;
            const int64_t qx = px + lean * pixels * side, qy = py + down * side;
            MTLSetupQuad q;
            setDiagonal(q, px, py, qx, qy);
            q.x0 = static_cast<int32_t>(std::min(px, qx) / kMTLSubpixel) - 2;
            q.x1 = static_cast<int32_t>(std::max(px, qx) / kMTLSubpixel) + 3;
            const int y0 = 20 + static_cast<int>(rng() % 30), y1 = y0 + 1 + static_cast<int>(rng() % 60);
            std::vector<int32_t> xs, xe, xm(static_cast<size_t>(y1 - y0)), want;
            for (int y = y0; y < y1; ++y) {
              const bool narrow = y % 3 == 0;  // columns that may end before or start after the crossing
              const int32_t a =
                  narrow ? q.x0 + static_cast<int32_t>(rng() % static_cast<uint32_t>(q.x1 - q.x0)) : q.x0;
              xs.push_back(a);
              xe.push_back(narrow ? a + static_cast<int32_t>(rng() % static_cast<uint32_t>(q.x1 - a + 1)) : q.x1);
              want.push_back(splitByEdgeFunction(q, y, xs.back(), xe.back()));
            }
            MTLQuadSplitRows(q, y0, y1, xs.data(), xe.data(), xm.data());
            EXPECT_EQ(xm, want) << "diagonal " << q.diagA << " " << q.diagB << " " << q.diagC << " rows " << y0 << ".."
                                << y1;
            ++cases;
          }
        }
      }
    }
  }
  EXPECT_EQ(cases, 2 * 4 * 16 * 4);
}

// A box's rows (each covering [x0, x1)) divide as the edge function and
// MTLQuadSplitRows divide them, whatever the diagonal: one that moves by
// whole pixels a row (1, 2, 3 or 5, leaning either way, both sides of the
// fill rule, at every sub-pixel place), one that does not, a flat one;
// over rows above, through and below it, with columns that clamp the
// crossing on either side; near the origin and half a billion pixels off.
TEST(QuadSplitRows, ABoxDividesItsRowsAsAnyQuadDoes) {
  std::mt19937 rng(47);
  int cases = 0;
  for (int64_t far : {int64_t{0}, (int64_t{1} << 29) + 5}) {
    for (int pixels : {1, 2, 3, 5, 0, -1}) {  // 0: flat; -1: not whole pixels
      for (int sub = 0; sub < kMTLSubpixel; sub += 29) {
        for (int lean : {1, -1}) {
          for (int down : {1, -1}) {
            const int64_t side = (4 + static_cast<int64_t>(rng() % 40)) * kMTLSubpixel;
            const int64_t px = (20 + far) * kMTLSubpixel + sub, py = 30 * kMTLSubpixel + (sub * 7) % kMTLSubpixel;
            const int64_t run = pixels > 0 ? pixels * side : pixels == 0 ? side : side + 37;
            const int64_t qx = px + lean * run, qy = pixels == 0 ? py : py + down * side;
            MTLSetupQuad q;
            setDiagonal(q, px, py, qx, qy);
            q.box = true;
            q.x0 = static_cast<int32_t>(std::min(px, qx) / kMTLSubpixel) + static_cast<int32_t>(rng() % 5) - 2;
            q.x1 = static_cast<int32_t>(std::max(px, qx) / kMTLSubpixel) + static_cast<int32_t>(rng() % 5) - 1;
            const int y0 = 10 + static_cast<int>(rng() % 40), y1 = y0 + 1 + static_cast<int>(rng() % 70);
            const size_t rows = static_cast<size_t>(y1 - y0);
            const std::vector<int32_t> xs(rows, q.x0), xe(rows, q.x1);
            std::vector<int32_t> box(rows), quad(rows), want;
            for (int y = y0; y < y1; ++y) want.push_back(splitByEdgeFunction(q, y, q.x0, q.x1));
            MTLBoxSplitRows(q, y0, y1, xs.data(), xe.data(), box.data());
            MTLQuadSplitRows(q, y0, y1, xs.data(), xe.data(), quad.data());
            const std::string where = "diagonal " + std::to_string(q.diagA) + " " + std::to_string(q.diagB) + " " +
                                      std::to_string(q.diagC) + " rows " + std::to_string(y0) + ".." +
                                      std::to_string(y1);
            EXPECT_EQ(box, quad) << where;
            EXPECT_EQ(box, want) << where;
            ++cases;
          }
        }
      }
    }
  }
  EXPECT_EQ(cases, 2 * 6 * 9 * 4);
}

}  // namespace quad_split_test
