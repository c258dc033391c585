// The smudge tool on a layer: the carry dragged along, flow, smudge paint,
// taps and the carry buffers' life.
#include <gtest/gtest.h>

#include <vector>

#include "brushes/tools/BrushSmudgeAlt.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "platform/uikit/UIColor.h"
#include "tests/brushes/rework/rework_fixture.h"

namespace {

using namespace rework_test;
using stamp_test::stroke_point;

constexpr int kSmudgeW = 256, kSmudgeH = 128;

class CountingSmudge : public BrushSmudgeAlt {
 public:
  void stampWithAlpha(float alpha, float x, float y, double scale, float angle) override {
    ++dabs;
    BrushSmudgeAlt::stampWithAlpha(alpha, x, y, scale, angle);
  }
  int dabs = 0;
};

class SmudgeTest : public LayerTest {
 protected:
  SmudgeTest() : LayerTest(kSmudgeW, kSmudgeH) {}

  void paintEdge() {
    paint([](int x, int) { return x < 128 ? kRed : kBlue; });
  }
  // A horizontal stroke along y = 64, redrawn as it goes, then applied.
  void stroke(BrushSmudgeAlt& smudge, float x0, float x1, bool apply = true) {
    smudge.setStrokeParams(params);
    br_stroke_s* s = br_stroke_new();
    br_stroke_begin(s, stroke_point(x0, 64, 0));
    smudge.strokeNewBegin(s);
    const int steps = 20;
    for (int i = 1; i < steps; ++i) {
      br_stroke_add_point(s, stroke_point(x0 + (x1 - x0) * i / steps, 64, i * 0.01));
      if (i % 4 == 0) smudge.strokeNewUpdate(s);
    }
    br_stroke_end(s, stroke_point(x1, 64, steps * 0.01));
    smudge.strokeNewEnd(s);
    br_stroke_free(s);
    if (apply) applyStage(smudge);
  }
  void applyStage(BrushSmudgeAlt& smudge) {
    comp->applyBufferToLayer(*layer, params->blendMode(), params->color(), smudge.getOpacity());
    comp->stage()->clear();
  }
  static void setUp(BrushSmudgeAlt& smudge, float size, float flow) {
    smudge.settings()->setSize(size);
    smudge.settings()->setOpacity(flow);
    smudge.settings()->setSpacing(0.1f);
  }
};

TEST_F(SmudgeTest, FullFlowDragsRedIntoBlue) {
  paintEdge();
  CountingSmudge smudge;
  setUp(smudge, 8, 1);
  stroke(smudge, 90, 200);
  const std::vector<uint32_t> px = pixels();
  for (int x : {150, 170, 190}) {
    EXPECT_GE(channel(at(px, x, 64), 2), 253) << x;
    EXPECT_LE(channel(at(px, x, 64), 0), 2) << x;
  }
  EXPECT_EQ(at(px, 230, 64), kBlue);  // beyond the stroke's end
  EXPECT_EQ(at(px, 150, 100), kBlue);  // beside the stroke
  EXPECT_GT(smudge.dabs, 20);
}

// Without flow the carry is the canvas under each dab, so drawing it back
// changes nothing. (A red-blue step would show the GPU's sub-pixel snapping
// of the dab corners as a faint fringe; a gradient has no such step.)
TEST_F(SmudgeTest, NoFlowLeavesTheLayer) {
  for (float flow : {0.0f, -1.0f}) {
    paint([](int x, int) { return 0xff000000u | uint32_t(x) << 16 | uint32_t(255 - x); });
    const std::vector<uint32_t> before = pixels();
    BrushSmudgeAlt smudge;
    setUp(smudge, 8, flow);
    stroke(smudge, 90, 200);
    EXPECT_LE(max_difference(before, pixels()), 1) << flow;
  }
}

TEST_F(SmudgeTest, SmudgePaintLaysTheStrokeColour) {
  paint([](int, int) { return kWhite; });
  params->setColor(UIColor::colorWithRed(0, 1, 0, 1));
  BrushSmudgeAlt smudge;
  setUp(smudge, 8, 1);
  smudge.settings()->setSmudgePaint(true);
  stroke(smudge, 60, 120);
  const uint32_t mid = at(pixels(), 90, 64);
  EXPECT_LE(channel(mid, 2), 2);
  EXPECT_GE(channel(mid, 1), 253);
  EXPECT_LE(channel(mid, 0), 2);
}

TEST_F(SmudgeTest, TapDrawsExactlyOneDab) {
  paintEdge();
  CountingSmudge smudge;
  setUp(smudge, 8, 1);
  smudge.setStrokeParams(params);
  br_stroke_s* s = br_stroke_new();
  br_stroke_begin(s, stroke_point(100, 64, 0));
  smudge.strokeNewBegin(s);
  EXPECT_TRUE(CGRectIsNull(smudge.strokeNewUpdate(s)));  // nothing finished yet
  br_stroke_end(s, stroke_point(100, 64, 0.05));
  smudge.strokeNewEnd(s);
  br_stroke_free(s);
  EXPECT_EQ(smudge.dabs, 1);
  EXPECT_EQ(smudge.phase(), 3);
  const CGRect r = smudge.getFinalInvalidateRect();
  EXPECT_TRUE(CGRectContainsPoint(r, CGPointMake(100, 64)));
  EXPECT_LE(r.size.width, 20);
}

TEST_F(SmudgeTest, SmallerSizeKeepsTheCarryBuffers) {
  paintEdge();
  BrushSmudgeAlt smudge;
  setUp(smudge, 20, 1);
  stroke(smudge, 60, 100);
  EXPECT_EQ(smudge.bufferDims(), 64u);
  const auto carry = smudge.carryBuffer(0);
  ASSERT_TRUE(carry);
  smudge.settings()->setSize(5);
  smudge.onSettingsApply();
  stroke(smudge, 60, 100);
  EXPECT_EQ(smudge.dims(), 16u);
  EXPECT_EQ(smudge.bufferDims(), 64u);
  EXPECT_EQ(smudge.carryBuffer(0), carry);
  // A larger size drops them; the next stroke makes new ones.
  smudge.settings()->setSize(40);
  smudge.onSettingsApply();
  EXPECT_FALSE(smudge.carryBuffer(0));
  EXPECT_EQ(smudge.bufferDims(), 128u);
}

}  // namespace
