// The legacy bristle pen through the pen tool: what a stroke paints, and
// sampling the layer without touching it.
#include <cstdlib>

#include "brushes/pens/BrushPen.h"
#include "brushes/pens/PenBristlesLegacy.h"
#include "brushes/pens/br_bristles.h"
#include "brushes/settings/BrushPenSettings.h"
#include "tests/brushes/tools/tool_fixture.h"

namespace {

// Drives the "bristlesold" pen through the pen tool by touch, begin, pressure, moves and end, then
// checks the layer pixels and the pen's live bristles. The bristles exist only during a stroke, so
// their colours have to be read before strokeEnd.
class BristlesLegacyTest : public tools_test::CanvasTest {
 protected:
  void SetUp() override {
    CanvasTest::SetUp();
    // A fixed seed makes whatever is drawn from std::rand repeat from run to run.
    std::srand(11);
    tool = BrushPen::create();
    tool->setStrokeParams(params);
    NSAny preset = NSAny::dictionary({{"algorithm", "bristlesold"}, {"size", 20.0f}});
    tool->settings()->loadSettingsFromDictionary(preset);
  }
  PenBristlesLegacy& pen() { return dynamic_cast<PenBristlesLegacy&>(*tool->pen()); }
  void line(float x0, float x1, float y) {
    tool->touchBegan();
    tool->strokeBegin(CGPointMake(x0, y), 0);
    tool->strokePressure(1, 0);
    // Time grows by 0.001 per unit of x, so the pen moves at constant speed.
    for (float x = x0 + 2; x <= x1; x += 2) tool->strokeMove(CGPointMake(x, y), x * 0.001);
    tool->strokeEnd();
  }
  std::shared_ptr<BrushPen> tool;
};

TEST_F(BristlesLegacyTest, StrokePaintsABandAlongItsPath) {
  params->setActiveLayer(ink);
  line(40, 400, 160);
  comp->applyBufferToLayer(*ink, 0, params->color(), 1);
  stage->clear();
  const std::vector<uint32_t> px = ink_pixels();
  // Looks at 32 columns of 31 rows, 992 pixels around y = 160; streaks and gaps are fine as long
  // as over 100 are painted.
  int painted = 0;
  for (int x = 60; x < 380; x += 10)
    for (int y = 145; y <= 175; ++y) painted += px[size_t(y) * 512 + x] != 0;
  EXPECT_GT(painted, 100);
  for (int x = 0; x < 512; ++x) {
    EXPECT_EQ(px[size_t(100) * 512 + x], 0u) << x;  // far above the band
    EXPECT_EQ(px[size_t(230) * 512 + x], 0u) << x;
  }
  EXPECT_EQ(pen().bristles(), nullptr);  // freed at stroke end
}

TEST_F(BristlesLegacyTest, DryStrokeSamplesTheLayerWithoutChangingIt) {
  std::vector<uint32_t> red(512 * 320, 0xffff0000u);
  ink->setBits(red.data(), CGRectMake(0, 0, 512, 320));
  params->setActiveLayer(ink);
  tool->pen()->getValues().setObject(true, "mixDry");
  const uint32_t changes = ink->changeIndex();
  tool->touchBegan();
  tool->strokeBegin(CGPointMake(250, 160), 0);
  tool->strokeMove(CGPointMake(252, 160), 0.01);
  ASSERT_NE(pen().bristles(), nullptr);
  for (int i = 0; i < pen().bristles()->count; ++i) {
    EXPECT_NEAR(pen().bristles()->bristles[i].color[0], 1, 1e-3) << i;
    EXPECT_NEAR(pen().bristles()->bristles[i].color[2], 0, 1e-3) << i;
  }
  tool->strokeEnd();
  // The stroke is never applied to the layer, so a changed index could only come from the
  // sampling.
  EXPECT_EQ(ink->changeIndex(), changes);
}

TEST_F(BristlesLegacyTest, SamplesOutsideTheLayerOrOverEmptyTilesAreClear) {
  params->setActiveLayer(ink);
  // Three x, y pairs: left of the 512-wide layer, right of it, and inside it where nothing is
  // painted. Each yields four floats.
  const float points[] = {-5, 10, 600, 10, 100, 100};
  float out[12];
  pen().sample(3, points, out);
  for (float v : out) EXPECT_EQ(v, 0);
}

}  // namespace
