// Row spans stepped from row to row against each row worked out on its
// own: the coverage of every sample position, byte for byte, over
// triangles that stress the edge arithmetic (slivers, coordinates out at
// the guard band, edges through pixel centres where the top-left rule
// decides, either winding) and scissors that trim a triangle's rows; and
// the same for quads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/metal/metal_raster.h"

namespace {

constexpr int kW = 320, kH = 240;

struct Pt {
  double x, y;  // pixels
};

struct Case {
  const char* name;
  Pt p[3];
  MTLScissorRect scissor;  // empty: the whole target
};

MTLClipVertex vertex(Pt p, int w = kW, int h = kH) {
  MTLClipVertex v{};
  v.position = float4{static_cast<float>(p.x / w * 2 - 1), static_cast<float>(1 - p.y / h * 2), 0, 1};
  return v;
}

MTLRasterState state(MTLScissorRect scissor, int w = kW, int h = kH) {
  MTLRasterState s;
  s.viewport = MTLViewport{0, 0, static_cast<double>(w), static_cast<double>(h), 0, 1};
  s.scissor = scissor.width ? scissor : MTLScissorRect{0, 0, static_cast<size_t>(w), static_cast<size_t>(h)};
  s.targetWidth = w;
  MTLPrepareRasterState(s);
  return s;
}

std::vector<MTLSetupTriangle> setup(const Case& c, MTLScissorRect scissor) {
  MTLClipVertex v[3] = {vertex(c.p[0]), vertex(c.p[1]), vertex(c.p[2])};
  std::vector<MTLSetupTriangle> out;
  std::vector<float> pool;
  MTLSetupTriangles(state(scissor), &v[0], &v[1], &v[2], 0, out, pool);
  return out;
}

// Times each sample of the target is covered: the old way, every row of
// the triangles set up for the whole target, clipped to the scissor.
std::vector<uint8_t> coverageByRow(const Case& c, int sx, int sy) {
  const MTLScissorRect s = c.scissor.width ? c.scissor : MTLScissorRect{0, 0, kW, kH};
  const int x0 = static_cast<int>(s.x), x1 = static_cast<int>(s.x + s.width);
  std::vector<uint8_t> cover(kW * kH, 0);
  for (const MTLSetupTriangle& t : setup(c, {})) {
    for (int y = std::max<int>(t.y0, static_cast<int>(s.y));
         y < std::min<int>(t.y1, static_cast<int>(s.y + s.height)); ++y) {
      int xs, xe;
      MTLRowSpan(t, y, sx, sy, &xs, &xe);
      for (int x = std::max(xs, x0); x < std::min(xe, x1); ++x) ++cover[y * kW + x];
    }
  }
  return cover;
}

// The same, stepped through the rows of the triangles set up with the
// scissor, whose columns the shading keeps to.
std::vector<uint8_t> coverageStepped(const Case& c, int sx, int sy) {
  const MTLScissorRect s = c.scissor.width ? c.scissor : MTLScissorRect{0, 0, kW, kH};
  const int x0 = static_cast<int>(s.x), x1 = static_cast<int>(s.x + s.width);
  std::vector<uint8_t> cover(kW * kH, 0);
  for (const MTLSetupTriangle& t : setup(c, c.scissor)) {
    MTLRowStepper rows;
    MTLRowStepperBegin(rows, t, t.y0, sx, sy);
    for (int y = t.y0; y < t.y1; ++y) {
      int xs, xe;
      rows.next(&xs, &xe);
      for (int x = std::max(xs, x0); x < std::min(xe, x1); ++x) ++cover[y * kW + x];
    }
  }
  return cover;
}

void expectSameCoverage(const Case& c) {
  int covered = 0;
  for (int k = 0; k < 5; ++k) {
    const int* pos = k == 0 ? kMTLSamplePositions1[0] : kMTLSamplePositions4[k - 1];
    const std::vector<uint8_t> old = coverageByRow(c, pos[0], pos[1]);
    EXPECT_EQ(old, coverageStepped(c, pos[0], pos[1])) << c.name << " sample " << k;
    covered += static_cast<int>(std::count_if(old.begin(), old.end(), [](uint8_t v) { return v; }));
  }
  EXPECT_GT(covered, 0) << c.name;
}

TEST(RowStepperTest, TrianglesCoverWhatTheirRowsCover) {
  const MTLScissorRect whole{};
  const Case cases[] = {
      {"sliver", {{3.5, 4.5}, {300.3, 200.2}, {300.3, 203.1}}, whole},
      {"steep sliver", {{10, 1}, {12, 239}, {13.1, 239}}, whole},
      {"shallow sliver", {{0, 100.5}, {320, 101}, {320, 101.25}}, whole},
      {"one-pixel-wide diagonal", {{0.5, 0.5}, {200.5, 100.5}, {201.5, 100.5}}, whole},
      {"edges through centres", {{10.5, 10.5}, {50.5, 10.5}, {10.5, 50.5}}, whole},
      {"edges through centres, other winding", {{10.5, 10.5}, {10.5, 50.5}, {50.5, 10.5}}, whole},
      {"bottom right through centres", {{50.5, 10.5}, {50.5, 50.5}, {10.5, 50.5}}, whole},
      {"diagonal through centres", {{0.5, 0.5}, {100.5, 100.5}, {0.5, 100.5}}, whole},
      {"tiny", {{10.4, 10.4}, {10.6, 10.45}, {10.5, 10.6}}, whole},
      {"sub-pixel corners", {{7.00390625, 3.99609375}, {90.50390625, 60.49609375}, {5.5, 80.0}},
       whole},
      {"huge", {{-300000, -200000}, {300000, 10}, {30, 250000}}, whole},
      {"huge sliver", {{-300000.25, 100.5}, {300000.75, 101.5}, {300000.75, 103}}, whole},
      {"far corner", {{-250000, 120}, {160.5, 119.5}, {161.5, 121}}, whole},
      {"fan sliver, scissored", {{3.5, 4.5}, {300.3, 200.2}, {296.2, 200.2}}, {64, 64, 64, 64}},
      {"fan sliver, column scissor", {{3.5, 4.5}, {300.3, 230.2}, {296.2, 230.2}}, {100, 0, 3, 240}},
      {"steep, scissored", {{10, 1}, {60, 239}, {61.1, 239}}, {0, 100, 320, 20}},
      {"huge, scissored", {{-300000, -200000}, {300000, 10}, {30, 250000}}, {17, 33, 41, 57}},
      {"huge sliver, scissored", {{-300000.25, 0.5}, {300000.75, 201.5}, {300000.75, 203}},
       {150, 0, 20, 240}},
      {"sliver touching the scissor's corner", {{0.5, 0.5}, {256.5, 128.5}, {256.5, 130.5}},
       {64, 64, 64, 64}},
      {"scissor edge through centres", {{0.5, 0.5}, {200.5, 100.5}, {0.5, 100.5}}, {64, 32, 64, 64}},
  };
  for (const Case& c : cases) expectSameCoverage(c);

  // Random ones: wide, thin and sliver triangles under random scissors.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> px(-200, kW + 200), py(-200, kH + 200), small(-3, 3);
  for (int i = 0; i < 150; ++i) {
    Case c{"random", {}, {}};
    for (Pt& p : c.p) p = {std::round(px(rng) * 256) / 256, std::round(py(rng) * 256) / 256};
    if (i % 3 == 1) c.p[2] = {c.p[1].x + small(rng), c.p[1].y + small(rng)};
    if (i % 2) {
      const size_t x = rng() % kW, y = rng() % kH;
      c.scissor = {x, y, 1 + rng() % (kW - x), 1 + rng() % (kH - y)};
    }
    const std::vector<uint8_t> old = coverageByRow(c, 128, 128);
    EXPECT_EQ(old, coverageStepped(c, 128, 128)) << "random " << i;
  }
}

TEST(RowStepperTest, QuadsCoverWhatTheirRowsCover) {
  // Parallelograms: a corner and two sides, on a 256 x 256 target (its
  // clip coordinates hold them exactly, so the corners stay one).
  const Pt quads[][3] = {
      {{20.5, 10.5}, {100, 30}, {-10, 60}},            // through centres
      {{5.25, 200}, {240, -180}, {2, 3.00390625}},     // a long sliver
      {{-60000, 40}, {120000, 50.5}, {0.5, 1.25}},     // far beyond the target
      {{150, 20}, {-40, 90}, {60, 70}},                // the other winding
  };
  for (const auto& q : quads) {
    const Pt a = q[0], b = {a.x + q[1].x, a.y + q[1].y}, d = {a.x + q[2].x, a.y + q[2].y};
    const Pt c = {b.x + q[2].x, b.y + q[2].y};
    MTLClipVertex v[4] = {vertex(a, 256, 256), vertex(b, 256, 256), vertex(c, 256, 256),
                          vertex(d, 256, 256)};
    const MTLClipVertex* first[3] = {&v[0], &v[1], &v[2]};
    const MTLClipVertex* second[3] = {&v[0], &v[2], &v[3]};
    std::vector<MTLSetupQuad> out;
    std::vector<float> pool;
    ASSERT_TRUE(MTLTrySetupQuad(state({}, 256, 256), first, second, 0, out, pool));
    ASSERT_EQ(out.size(), 1u);
    const MTLSetupQuad& s = out[0];
    ASSERT_FALSE(s.box);
    MTLRowStepper rows;
    MTLRowStepperBegin(rows, s, s.y0);
    int covered = 0;
    for (int y = s.y0; y < s.y1; ++y) {
      int xs, xe, rs, re;
      rows.next(&xs, &xe);
      MTLQuadRowSpan(s, y, &rs, &re);
      ASSERT_EQ(xs < xe, rs < re) << "row " << y;
      if (rs < re) {
        EXPECT_EQ(xs, rs) << "row " << y;
        EXPECT_EQ(xe, re) << "row " << y;
        covered += re - rs;
      }
    }
    EXPECT_GT(covered, 0);
  }
}

}  // namespace
