// The old-style pens: what each draws for a known stroke, and an S-curve
// demo of each through the canvas path into a PNG under the build folder
// (tests/brushes/pens/*.png) with nothing painted outside the reported
// rectangle.
#include <cmath>
#include <cstdlib>

#include "brushes/pens/BrushPen.h"
#include "brushes/pens/Pen.h"
#include "brushes/pens/PenCalligraphy.h"
#include "brushes/settings/BrushPenSettings.h"
#include "tests/brushes/tools/tool_fixture.h"

namespace {

class OldPenTest : public tools_test::CanvasTest {
 protected:
  void SetUp() override {
    CanvasTest::SetUp();
    tool = BrushPen::create();
    tool->setStrokeParams(params);
  }
  void choose(const char* algorithm, float size, std::initializer_list<std::pair<std::string, NSAny>> values = {}) {
    NSAny preset = NSAny::dictionary({{"algorithm", algorithm}, {"size", size}});
    for (const auto& [k, v] : values) preset.setObject(v, k);
    tool->settings()->loadSettingsFromDictionary(preset);
  }
  // A straight stroke of unit steps along y = 100 from x0 to x1.
  void line(float x0, float x1) {
    tool->touchBegan();
    tool->strokePressure(1, 0);
    tool->strokeBegin(CGPointMake(x0, 100), 0);
    for (float x = x0 + 1; x <= x1; x += 1) tool->strokeMove(CGPointMake(x, 100), x * 0.001);
    tool->strokeWillEndAtTime(x1 * 0.001, 0);
    tool->strokeEnd();
  }
  std::shared_ptr<BrushPen> tool;
};

TEST_F(OldPenTest, DottedPutsADotEverySpacingOnInputPoints) {
  choose("dotted", 10, {{"spacing", 2.0f}, {"simplify", 0.0f}});
  line(20, 420);
  // A dot every 40 units: at 20 (the first move reaching index 0 is x=21),
  // then x = 60, 100, ... each on a sample.
  comp->applyBufferToLayer(*ink, 0, params->color(), 1);
  stage->clear();
  const std::vector<uint32_t> px = ink_pixels();
  for (int x = 61; x <= 381; x += 40) {
    EXPECT_NE(px[100 * 512 + x], 0u) << x;          // a dot centre
    EXPECT_EQ(px[100 * 512 + x + 20], 0u) << x + 20;  // the gap between dots
  }
  // Spacing 0: the floor of 1 unit, so a dot on every sample (a solid band).
  ink = make_layer();
  choose("dotted", 4, {{"spacing", 0.0f}});
  line(20, 120);
  comp->applyBufferToLayer(*ink, 0, params->color(), 1);
  stage->clear();
  const std::vector<uint32_t> band = ink_pixels();
  for (int x = 22; x < 118; ++x) EXPECT_NE(band[100 * 512 + x], 0u) << x;
}

TEST_F(OldPenTest, DoubleHelixWithoutAmplitudeDrawsTwoParallelStrands) {
  choose("doubleHelix", 16, {{"amplitude", 0.0f}, {"thickness", 1.0f}, {"simplify", 0.0f}});
  line(20, 220);
  comp->applyBufferToLayer(*ink, 0, params->color(), 1);
  stage->clear();
  const std::vector<uint32_t> px = ink_pixels();
  // R = 8 + 1 = 9 each side, strands of width 2.
  EXPECT_NE(px[size_t(100 - 9) * 512 + 120], 0u);
  EXPECT_NE(px[size_t(100 + 9) * 512 + 120], 0u);
  EXPECT_EQ(px[size_t(100) * 512 + 120], 0u);
  EXPECT_EQ(px[size_t(100 - 14) * 512 + 120], 0u);
}

TEST_F(OldPenTest, CalligraphyTaperFallsOverTheEndOfAReplayedStroke) {
  // The replayed stroke plans its end at once: a stroke of length L between
  // 71.9 and 143.8 falls from L / 2.
  auto pen = std::make_shared<PenCalligraphy>();
  pen->setBrush(tool);
  pen->strokeBegin(CGPointMake(0, 0), 0);
  pen->strokeWillEndAtTime(1, 100);
  float last = 0;
  for (int x = 1; x <= 100; ++x) {
    pen->strokeMove(CGPointMake(x, 0), x * 0.01);
    const float v = pen->taper().value();
    if (x < 45) {
      EXPECT_GE(v, last - 1e-6f) << x;  // rising or holding
    }
    if (x > 55) {
      EXPECT_LE(v, last + 1e-6f) << x;  // falling
    }
    last = v;
  }
}

TEST_F(OldPenTest, CalligraphyNibTurnsAgainstTheCanvasWhenRelative) {
  // A nib at 0 degrees draws tall thin ellipses; with the canvas view turned
  // a quarter, a canvas-relative nib turns back by a quarter (wide, flat
  // marks on the canvas, the same marks on screen); a fixed nib does not.
  struct Case {
    bool relative;
    float canvasAngle;
    bool tall;
  } cases[] = {{true, 0, true}, {true, float(M_PI / 2), false}, {false, float(M_PI / 2), true}};
  for (const Case& c : cases) {
    choose("calligraphy", 40, {{"angle", 0.0f}, {"taper", 0.0f}, {"simplify", 0.0f}, {"relative", c.relative}});
    params->setCanvasAngle(c.canvasAngle);
    tool->dirtyRectReset();
    tool->strokePressure(1, 0);
    tool->strokeBegin(CGPointMake(200, 100), 0);
    tool->strokeMove(CGPointMake(200.6, 100), 0.01);
    const CGRect r = tool->dirtyRectGet();
    EXPECT_EQ(r.size.height > r.size.width, c.tall) << c.relative << " " << c.canvasAngle;
    vec->flushCG();
  }
  params->setCanvasAngle(0);
}

TEST_F(OldPenTest, PlainPenFollowsThePolylineAndSmoothsOnReplay) {
  choose("basic-old", 4, {{"simplify", 0.0f}});
  line(20, 200);
  EXPECT_TRUE(CGRectEqualToRect(CGRectIntegral(tool->dirtyRectGet()), CGRectMake(18, 98, 184, 4)));
}

struct OldPenDemo {
  const char* algorithm;
  float size;
  const char* png;
};

TEST_F(OldPenTest, SCurveDemos) {
  const OldPenDemo demos[] = {{"basic-old", 6, "pen-basic.png"},
                        {"calligraphy", 24, "pen-calligraphy.png"},
                        {"dotted", 10, "pen-dotted.png"},
                        {"doubleHelix", 14, "pen-double-helix.png"},
                        {"bristlesold", 24, "pen-bristles-legacy.png"}};
  for (const OldPenDemo& d : demos) {
    ink = make_layer();
    tool = BrushPen::create();
    tool->setStrokeParams(params);
    choose(d.algorithm, d.size);
    tool->dirtyRectReset();
    std::vector<InputSample> s = demo_samples();
    drive(*tool, s);
    const CGRect reported = tool->dirtyRectGet();
    apply_and_save(*tool, d.png);
    const std::vector<uint32_t> px = ink_pixels();
    EXPECT_GT(painted(px), 300u) << d.png;
    EXPECT_EQ(painted_outside(px, reported), 0u) << d.png;
  }
}

}  // namespace
