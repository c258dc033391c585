// The stamp pens (dripper, parametric, 3D, particles, dots, stipple): their
// state across moves and the stamps they queue on the stage.
#include <cmath>
#include <cstdlib>

#include "brushes/pens/Pen3D.h"
#include "brushes/pens/PenDots.h"
#include "brushes/pens/PenDripper.h"
#include "brushes/pens/PenParametric.h"
#include "brushes/pens/PenParticles.h"
#include "brushes/pens/PenStipply.h"
#include "tests/brushes/pens/pen_fixture.h"

namespace {

class StampPenTest : public PenTest {
 protected:
  uint32_t queued() const { return stage->queuedStampVertexCount() / 4; }
};

TEST_F(StampPenTest, DripperDripOfThreeMovesIsDrawnTwiceThenRemoved) {
  // Size 1, length 3, no length jitter: every drip lives 3 moves; count 1
  // starts the next only once the drip is gone.
  auto dripper = choose<PenDripper>("dripper", 1,
                                    {{"count", 1.0f}, {"length", 3.0f}, {"jitter_length", 0.0f}, {"jitter_drips", 0.0f}});
  tool->strokeBegin(CGPointMake(100, 100), 0);
  const struct {
    int drips;
    float age;
    bool drawn;
  } steps[] = {{1, 0, false}, {1, 1, true}, {1, 2, true}, {1, 0, false}, {1, 1, true}};
  for (int i = 0; i < 5; ++i) {
    const uint32_t before = queued();
    tool->strokeMove(CGPointMake(100 + 2 * (i + 1), 100), 0.01 * (i + 1));
    ASSERT_EQ(dripper->dripCount(), steps[i].drips) << i;
    EXPECT_EQ(dripper->drip(0).age, steps[i].age) << i;
    EXPECT_EQ(queued() > before, steps[i].drawn) << i;
  }
}

TEST_F(StampPenTest, DripperHoldsAPresetCountToItsSlots) {
  auto dripper = choose<PenDripper>("dripper", 10, {{"count", 200.0f}, {"length", 50.0f}});
  EXPECT_EQ(dripper->getValues()["count"].floatValue(), 200);
  tool->strokeBegin(CGPointMake(20, 20), 0);
  for (int i = 1; i <= 100; ++i) {  // a drip may start at every move
    tool->strokeMove(CGPointMake(20 + 8 * i, 20), 0.01 * i);
    ASSERT_LE(dripper->dripCount(), PenDripper::kMaxDrips) << i;
  }
  EXPECT_EQ(dripper->dripCount(), PenDripper::kMaxDrips);
}

TEST_F(StampPenTest, ParametricKeepsHalfTheSizeWithoutDynamics) {
  auto pen = choose<PenParametric>("parametric", 20, {{"taperIn", 0.5f}, {"taperSize", 0.0f}});
  tool->strokePressure(1, 0);
  tool->strokeBegin(CGPointMake(50, 100), 0);
  tool->strokeWillEndAtTime(1, 300);  // no end taper: "taperOut" is 0
  for (int i = 1; i <= 300; ++i) {
    tool->strokePressure(0.5f, float(i * 10));
    tool->strokeMove(CGPointMake(50 + i, 100), 0.003 * i);
    ASSERT_FLOAT_EQ(pen->radius(), 10) << i;
  }
  EXPECT_FLOAT_EQ(pen->taper().target(), 1);
}

TEST_F(StampPenTest, ParametricEndTaperSharesAShortStroke) {
  // Distance mode: start and end tapers of 512 units each on a stroke of
  // 100 share it in proportion: the end gets 100 · 100 / 612 units, so the
  // taper turns at 83.7 and is down to 0 at the stroke's end.
  auto pen = choose<PenParametric>("parametric", 20, {{"taperIn", 1.0f}, {"taperOut", 1.0f}, {"taperSize", 1.0f}});
  tool->strokeBegin(CGPointMake(0, 100), 0);
  tool->strokeWillEndAtTime(1, 100);
  float peak = 0;
  int peakAt = 0;
  for (int i = 1; i <= 100; ++i) {
    tool->strokeMove(CGPointMake(i, 100), 0.01 * i);
    if (pen->taper().value() > peak) peak = pen->taper().value(), peakAt = i;
  }
  EXPECT_EQ(peakAt, 83);
  EXPECT_NEAR(pen->taper().value(), 0, 1e-3);
}

TEST_F(StampPenTest, ThreeDDrawsRedLeftAndCyanRight) {
  for (const float separation : {20.0f, 0.0f}) {
    choose<Pen3D>("3D", 10, {{"separation", separation}});
    tool->strokeBegin(CGPointMake(100, 100), 0);
    tool->strokeMove(CGPointMake(110, 100), 0.01);
    ASSERT_GE(stage->queuedColorVertexCount(), 8u);
    const im_color_vertex_s* v = stage->queuedColorVertices();
    EXPECT_FLOAT_EQ(v[0].r, v[0].a);  // red, premultiplied
    EXPECT_EQ(v[0].g, 0);
    EXPECT_EQ(v[4].r, 0);
    EXPECT_FLOAT_EQ(v[4].g, v[4].a);  // cyan
    EXPECT_NEAR(v[4].x - v[0].x, 2 * separation, 1e-3) << separation;
    EXPECT_FLOAT_EQ(v[4].y, v[0].y);
    stage->clear();
  }
}

TEST_F(StampPenTest, ParticlesMoveAtMostTwenty) {
  const struct {
    float count;
    int moving;
  } cases[] = {{25, 20}, {14, 14}, {0, 0}};
  for (const auto& c : cases) {
    auto pen = choose<PenParticles>("particles", 4, {{"count", c.count}});
    tool->dirtyRectReset();
    tool->strokeBegin(CGPointMake(100, 100), 0);
    for (int i = 1; i <= 20; ++i) tool->strokeMove(CGPointMake(100 + 5 * i, 100), 0.01 * i);
    int moved = 0;
    for (int i = 0; i < PenParticles::kMaxParticles; ++i) moved += pen->particle(i).x != 100;
    EXPECT_EQ(moved, c.moving) << c.count;
    EXPECT_EQ(CGRectIsNull(tool->dirtyRectGet()), c.moving == 0) << c.count;
    stage->clear();
  }
}

TEST_F(StampPenTest, DotsAdvanceAtLeastAUnitPerStamp) {
  // Along 60 units: spacing 1 at size 10 stamps every 10, spacing 0 every
  // unit (the floor).
  const struct {
    float spacing;
    uint32_t stamps;
  } cases[] = {{1, 5}, {0, 59}};
  for (const auto& c : cases) {
    choose<PenDots>("dots", 10, {{"spacing", c.spacing}});
    tool->strokeBegin(CGPointMake(100, 100), 0);
    tool->strokeMove(CGPointMake(160, 100), 0.01);
    EXPECT_EQ(queued(), c.stamps) << c.spacing;
    stage->clear();
  }
}

TEST_F(StampPenTest, StippleDotCounts) {
  // Tube mode: the two rail dots, then count / 2 fan dots around each
  // (count − 1 for an odd count); line mode: count dots.
  const struct {
    int mode;
    float count;
    uint32_t dots;
  } cases[] = {{1, 1, 2}, {1, 2, 4}, {1, 5, 6}, {1, 6, 8}, {0, 7, 7}, {0, 0, 0}};
  for (const auto& c : cases) {
    choose<PenStipply>("stipply", 10, {{"mode", c.mode}, {"count", c.count}});
    params->setDirection(CGPointMake(1, 0));
    tool->strokeBegin(CGPointMake(100, 100), 0);
    tool->strokeMove(CGPointMake(101, 100), 0.01);
    EXPECT_EQ(queued(), c.dots) << c.mode << " " << c.count;
    stage->clear();
  }
  // At speed 0 with "vscale" 1 the radius is 0: every dot on the point.
  choose<PenStipply>("stipply", 10, {{"mode", 0}, {"count", 20.0f}, {"vscale", 1.0f}});
  tool->strokePressure(1, 0);
  tool->strokeBegin(CGPointMake(100, 100), 0);
  tool->strokeMove(CGPointMake(101, 100), 0.01);
  ASSERT_EQ(queued(), 20u);
  const im_stamp_vertex_s* v = stage->queuedStampVertices();
  for (uint32_t i = 0; i < 80; i += 4) {
    EXPECT_NEAR((v[i].x + v[i + 2].x) / 2, 101, 1e-4);
    EXPECT_NEAR((v[i].y + v[i + 2].y) / 2, 100, 1e-4);
  }
}

}  // namespace
