// The CPU bristle simulation: its geometry, colour loading and pick-up,
// driven through fake samplers and stamp sinks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "brushes/pens/br_bristles.h"

namespace {

struct Sink {
  std::vector<float> sample{0, 0, 0, 0};  // what every root sees
  std::vector<float> dabs;
  int stamps = 0;
  int samples = 0;
};

void sample(void* user, int n, const float*, float* out) {
  auto* s = static_cast<Sink*>(user);
  ++s->samples;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = s->sample[size_t(k)];
}

void stamp(void* user, int n, const float* dabs) {
  auto* s = static_cast<Sink*>(user);
  ++s->stamps;
  s->dabs.assign(dabs, dabs + 7 * n);
}

class Bristles : public ::testing::Test {
 protected:
  void SetUp() override { std::srand(7); }
  void TearDown() override { bb_free(bb); }
  bb_s* make(int count, float size = 20, float length = 4, float thickness = 2.5f) {
    bb_free(bb);
    bb = bb_new(count, size, length, thickness);
    bb_set_callbacks(bb, sample, stamp, &sink);
    return bb;
  }
  bb_s* bb = nullptr;
  Sink sink;
};

TEST_F(Bristles, CountAndSegments) {
  EXPECT_EQ(make(0)->count, 1);
  EXPECT_EQ(make(-3)->count, 1);
  const struct {
    float length;
    int segments;
  } cases[] = {{1, 4}, {3.4f, 4}, {3.5f, 5}, {4.5f, 6}, {10, 11}};
  for (const auto& c : cases) {
    make(3, 20, c.length);
    for (int i = 0; i < bb->count; ++i) EXPECT_EQ(bb->bristles[i].segments, c.segments) << c.length;
    EXPECT_EQ(bb->total, 3 * c.segments);
    // Widths fall from the thickness, never below 0.1; rest lengths at least 1.
    const bb_bristle_s& b = bb->bristles[0];
    EXPECT_FLOAT_EQ(b.widths[0], 2.5f);
    for (int j = 0; j < b.segments; ++j) {
      EXPECT_GE(b.widths[j], 0.1f);
      EXPECT_GE(b.rest[j], 1.0f);
    }
  }
}

TEST_F(Bristles, JitteredOffsetsStayInTheFootprintEllipse) {
  make(200, 40);
  bb_set_jitter(bb, 1, 0.25f, 0, 0);
  for (int i = 0; i < bb->count; ++i) {
    const float u = bb->offsets[2 * i] / 40, v = bb->offsets[2 * i + 1] / (40 * 0.25f);
    EXPECT_LE(u * u + v * v, 0.25f + 1e-5f) << i;
  }
}

TEST_F(Bristles, MixStartsSpreadByTheJitter) {
  make(100);
  bb_set_mix(bb, 5, 0.1f, 0.02f);
  for (int i = 0; i < bb->count; ++i) {
    EXPECT_EQ(bb->mix_start[i], 5);
    EXPECT_GE(bb->bristles[i].mix, 0.01f);
    EXPECT_LE(bb->bristles[i].mix, 0.02f);
  }
  bb_set_mix(bb, 5, 1, 0.02f);
  int lowest = 5, highest = 0;
  for (int i = 0; i < bb->count; ++i) {
    lowest = std::min(lowest, bb->mix_start[i]);
    highest = std::max(highest, bb->mix_start[i]);
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, 4);
}

TEST_F(Bristles, LoadGivesTheColourAndLimitsItsRange) {
  make(10);
  bb_set_jitter(bb, 1, 1, 0, 0);
  const float colour[4] = {0.2f, 0.6f, 1.0f, 0.3f};
  bb_load(bb, colour);
  for (int i = 0; i < bb->count; ++i) {
    const float* c = bb->bristles[i].color;
    EXPECT_NEAR(c[0], 0.2f, 1.5f / 255);
    EXPECT_NEAR(c[1], 0.6f, 1.5f / 255);
    EXPECT_NEAR(c[2], 1.0f, 1.5f / 255);
    EXPECT_FLOAT_EQ(c[3], 1);
  }
  // Wide-gamut components are limited to 0..1, never spilling into the
  // neighbouring channel.
  const float wide[4] = {1.4f, 0.5f, -0.3f, 1};
  bb_load(bb, wide);
  EXPECT_NEAR(bb->bristles[0].color[0], 1, 1e-6);
  EXPECT_NEAR(bb->bristles[0].color[1], 0.5f, 1.5f / 255);
  EXPECT_NEAR(bb->bristles[0].color[2], 0, 1e-6);
}

TEST_F(Bristles, HsvRoundTrip) {
  const uint32_t colours[] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xff808080, 0xff336699, 0xffffffff, 0xff000000};
  for (uint32_t argb : colours) {
    float h, s, v;
    argb_to_hsv(argb, &h, &s, &v);
    const uint32_t back = argb_from_hsv(h, s, v);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int((back >> shift) & 0xff), int((argb >> shift) & 0xff), 1) << std::hex << argb;
  }
}

TEST_F(Bristles, StepsDragSegmentsAndEmitEveryDab) {
  make(4, 10);
  bb_set_noise(bb, 0, 0);
  bb_set_mix(bb, 0, 0, 0);
  bb_move_to(bb, 100, 100);
  const float red[4] = {1, 0, 0, 1};
  bb_load(bb, red);
  bb_load_alpha(bb, 0.5f);
  bb_stroke_to(bb, 110, 100);
  EXPECT_EQ(bb->step, 1);
  ASSERT_EQ(sink.dabs.size(), size_t(7 * bb->total));
  EXPECT_FLOAT_EQ(sink.dabs[2], 2.5f * 0.5f);  // radius: half the first width
  EXPECT_NEAR(sink.dabs[6], 0.5f, 1e-6);        // alpha times the loaded alpha
  for (int x = 111; x <= 140; ++x) bb_stroke_to(bb, float(x), 100);
  // Every segment trails its predecessor by at most its rest length.
  for (int i = 0; i < bb->count; ++i) {
    const bb_bristle_s& b = bb->bristles[i];
    for (int j = 1; j < b.segments; ++j)
      EXPECT_LE(std::hypot(b.points[2 * j - 2] - b.points[2 * j], b.points[2 * j - 1] - b.points[2 * j + 1]),
                b.rest[j] + 1e-3f);
    EXPECT_LT(b.points[2 * (b.segments - 1)], b.points[0]);  // the tail lies behind
  }
  // A move to the same point emits again but neither steps nor moves a bristle.
  const std::vector<float> before = sink.dabs;
  const int step = bb->step, stamps = sink.stamps;
  bb_stroke_to(bb, 140, 100);
  EXPECT_EQ(bb->step, step);
  EXPECT_EQ(sink.stamps, stamps + 1);
  EXPECT_EQ(sink.dabs, before);
}

TEST_F(Bristles, PickUpNeedsEnoughCanvasAndItsStartStep) {
  const struct {
    float alpha;
    bool changes;
  } cases[] = {{0.125f, false}, {0.1f, false}, {0.5f, true}};
  for (const auto& c : cases) {
    make(6, 10);
    bb_set_mix(bb, 2, 0, 0.5f);
    bb_move_to(bb, 50, 50);
    const float red[4] = {1, 0, 0, 1};
    bb_load(bb, red);
    sink.sample = {0, 0, 1, c.alpha};
    bb_stroke_to(bb, 51, 50);  // step 1, 2: before the start step
    bb_stroke_to(bb, 52, 50);
    EXPECT_FLOAT_EQ(bb->bristles[0].color[2], 0) << c.alpha;
    bb_stroke_to(bb, 53, 50);  // step 3: past it
    EXPECT_EQ(bb->bristles[0].color[2] > 0, c.changes) << c.alpha;
  }
}

TEST_F(Bristles, DryBrushTakesTheCanvasColourAtItsFirstStep) {
  make(5, 10);
  bb_move_to(bb, 20, 20);
  bb_load(bb, nullptr);
  sink.sample = {1, 0, 0, 1};
  bb_stroke_to(bb, 21, 20);
  for (int i = 0; i < bb->count; ++i) {
    EXPECT_FLOAT_EQ(bb->bristles[i].color[0], 1);
    EXPECT_FLOAT_EQ(bb->bristles[i].color[3], 1);
  }
}

}  // namespace
