// The vector pens (rake, ribbon, thicker, thinner, grass, magnetic,
// scaffold, scribble, fur, web): what each queues for known strokes,
// recorded line by line.
#include <cmath>
#include <cstdlib>

#include "brushes/br_rand.h"
#include "brushes/pens/PenFur.h"
#include "brushes/pens/PenGrass.h"
#include "brushes/pens/PenMagnetic.h"
#include "brushes/pens/PenRake.h"
#include "brushes/pens/PenRibbon.h"
#include "brushes/pens/PenScribble.h"
#include "brushes/pens/PenThicker.h"
#include "brushes/pens/PenWeb.h"
#include "tests/brushes/pens/pen_fixture.h"

namespace {

class LinePenTest : public PenTest {
 protected:
  static float length(const RecordedLine& l) { return std::hypot(l.b.x - l.a.x, l.b.y - l.a.y); }
};

TEST_F(LinePenTest, RakeDrawsFromItsSecondMoveWithTeethOfEqualWidth) {
  // Size 40, thickness 0.5: n teeth of width 20 / n spread over ±20.
  const struct {
    float count;
    int teeth;
  } cases[] = {{12, 10}, {10, 10}, {4, 4}, {2, 2}, {1, 2}, {0, 2}};
  for (const auto& c : cases) {
    auto rake = make<PenRake>(40, {{"count", c.count}, {"thickness", 0.5f}});
    rake->strokeBegin(CGPointMake(100, 100), 0);
    rake->strokeMove(CGPointMake(110, 100), 0.01);
    EXPECT_TRUE(rake->lines.empty()) << c.count;  // the first move only places the teeth
    rake->strokeMove(CGPointMake(120, 100), 0.02);
    ASSERT_EQ(rake->lines.size(), size_t(c.teeth)) << c.count;
    for (const RecordedLine& l : rake->lines) {
      EXPECT_FLOAT_EQ(l.width, 0.5f * 40 / float(c.teeth)) << c.count;
      EXPECT_FLOAT_EQ(l.a.y, l.b.y) << c.count;  // straight teeth along a straight stroke
    }
    EXPECT_FLOAT_EQ(rake->lines.front().b.y, 120);
    EXPECT_FLOAT_EQ(rake->lines.back().b.y, 80);
  }
}

TEST_F(LinePenTest, RibbonKeepsOrFollowsItsDirection) {
  // First move to the right, then straight down: "follow" 0 keeps the
  // first direction, 1 turns at once, between turns by follow⁴.
  const struct {
    float follow;
    br_float2 dir;
  } cases[] = {{0, {1, 0}}, {1, {0, 1}}, {0.5f, {1 - 0.0625f, 0.0625f}}};
  for (const auto& c : cases) {
    auto ribbon = make<PenRibbon>(20, {{"follow", c.follow}});
    ribbon->strokeBegin(CGPointMake(100, 100), 0);
    ribbon->strokeMove(CGPointMake(110, 100), 0.01);
    ribbon->strokeMove(CGPointMake(110, 110), 0.02);
    EXPECT_NEAR(ribbon->direction().x, c.dir.x, 1e-6) << c.follow;
    EXPECT_NEAR(ribbon->direction().y, c.dir.y, 1e-6) << c.follow;
  }
  // A tap places no edges, so its end draws no cap.
  auto tap = make<PenRibbon>(20);
  tap->strokeBegin(CGPointMake(50, 50), 0);
  tap->strokeEnd();
  EXPECT_TRUE(tap->lines.empty());
}

TEST_F(LinePenTest, ThickerAndThinnerRadiiFollowSpeed) {
  // At a steady speed the radius settles on the pen's target: thicker at
  // 50 or less keeps size / 16, at 550 half way to size / 2; thinner
  // halves size / 2 at 400 and never goes below max(0.5, 0.075 · size).
  const struct {
    bool thinner;
    float size, speed, radius;
  } cases[] = {
      {false, 32, 40, 2},  {false, 32, 550, 2 + (16 - 2) * 0.5f}, {true, 32, 400, 8},
      {true, 32, 1e7f, 0.075f * 32}, {true, 4, 1e7f, 0.5f},
  };
  for (const auto& c : cases) {
    std::shared_ptr<PenThicker> pen;
    if (c.thinner) {
      pen = make<PenThinner>(c.size);
    } else {
      pen = make<PenThicker>(c.size);
    }
    pen->strokePressure(1, c.speed);
    pen->strokeBegin(CGPointMake(10, 100), 0);
    for (int i = 1; i <= 1500; ++i) {
      pen->strokePressure(1, c.speed);
      pen->strokeMove(CGPointMake(10 + 0.3f * float(i), 100), 1 + i * 0.001);
      if (c.thinner) {
        EXPECT_GE(pen->radius(), std::max(0.5f, 0.075f * c.size) - 1e-6f);
      }
    }
    EXPECT_NEAR(pen->radius(), c.radius, 1e-3) << c.thinner << " " << c.size << " " << c.speed;
    vec->flushCG();
  }
}

TEST_F(LinePenTest, StylusPressureStandsInForSpeed) {
  auto pen = make<PenThicker>(20);
  pen->strokePressure(0.4f, 10);
  EXPECT_FLOAT_EQ(pen->velocity(), 10);
  StylusScope stylus(true);
  pen->strokePressure(0.4f, 10);
  EXPECT_FLOAT_EQ(pen->velocity(), 600);
}

TEST_F(LinePenTest, GrassAccumulatesDistanceIntoWholeBlades) {
  // Density 0.5 and moves of half a unit: a blade every fourth move, at
  // right angles to the stroke while no lines are stored.
  auto grass = make<PenGrass>(10, {{"density", 0.5f}, {"jitter", 0.0f}, {"randLength", false}});
  grass->strokeBegin(CGPointMake(100, 100), 0);
  for (int i = 1; i <= 16; ++i) {
    grass->strokeMove(CGPointMake(100 + 0.5f * float(i), 100), i * 0.01);
    EXPECT_EQ(grass->lines.size(), size_t(i / 4)) << i;
    EXPECT_FLOAT_EQ(grass->densityAccum(), float(i % 4) * 0.25f) << i;
  }
  const RecordedLine& blade = grass->lines.front();
  EXPECT_FLOAT_EQ(blade.a.x, blade.b.x);
  EXPECT_NEAR(length(blade), 10, 0.35);  // about max(size, 1) without random length
}

TEST_F(LinePenTest, MagneticAndScaffoldRejectCloseNodesAndLinkWithinTwiceTheSpacing) {
  // No scatter: a node on every move point at least 25 from all nodes, so
  // moves 10 apart make nodes at x = 10, 40, 70; each links to the nodes
  // within 50. Thickness · size of 0.5 or less draws no links.
  for (int scaffold = 0; scaffold < 2; ++scaffold) {
    for (const float thickness : {0.25f, 0.05f}) {
      std::shared_ptr<Recorded<PenMagnetic>> magnetic;
      std::shared_ptr<Recorded<PenScaffold>> scaffolding;
      PenMagnetic* pen;
      std::vector<RecordedLine>* lines;
      const std::initializer_list<std::pair<std::string, NSAny>> values = {
          {"scatter", 0.0f}, {"spacing", 25.0f}, {"thickness", thickness}, {"hollow", 1.0f}};
      if (scaffold) {
        scaffolding = make<PenScaffold>(8, values);
        pen = scaffolding.get(), lines = &scaffolding->lines;
      } else {
        magnetic = make<PenMagnetic>(8, values);
        pen = magnetic.get(), lines = &magnetic->lines;
      }
      pen->strokeBegin(CGPointMake(0, 50), 0);
      for (int x = 10; x <= 70; x += 10) pen->strokeMove(CGPointMake(x, 50), x * 0.001);
      ASSERT_EQ(pen->nodes().size(), 3u);
      EXPECT_FLOAT_EQ(pen->nodes()[1].x, 40);
      EXPECT_FLOAT_EQ(pen->nodes()[2].x, 70);
      EXPECT_EQ(lines->size(), thickness * 8 > 0.5f ? 2u : 0u) << scaffold << " " << thickness;
      // "hollow" 1: only the cleared inside, of radius size / 2.
      const auto& discs = scaffold ? scaffolding->discs : magnetic->discs;
      ASSERT_EQ(discs.size(), 3u);
      for (const RecordedDisc& d : discs) {
        EXPECT_EQ(d.alpha, -1);
        EXPECT_FLOAT_EQ(d.radius, 4);
      }
      pen->strokeEnd();
      EXPECT_TRUE(pen->nodes().empty());
      vec->flushCG();
    }
  }
}

TEST_F(LinePenTest, ScaffoldScattersWithTheStrokeGeneratorOnly) {
  // Same stroke generator, different C library seeds: the scaffold's
  // nodes repeat, the magnetic pen's need not.
  auto nodes_of = [&](bool scaffold, unsigned seed) {
    std::srand(seed);
    params = std::make_shared<BrushStrokeParams>();
    params->setStage(stage);
    params->setStageVector(vec);
    tool->setStrokeParams(params);
    std::shared_ptr<PenMagnetic> pen;
    if (scaffold) {
      pen = make<PenScaffold>(8);
    } else {
      pen = make<PenMagnetic>(8);
    }
    pen->strokeBegin(CGPointMake(0, 100), 0);
    for (int x = 5; x <= 400; x += 5) pen->strokeMove(CGPointMake(x, 100), x * 0.001);
    std::vector<float> out;
    for (br_float2 n : pen->nodes()) out.insert(out.end(), {n.x, n.y});
    vec->flushCG();
    return out;
  };
  EXPECT_EQ(nodes_of(true, 1), nodes_of(true, 2));
  EXPECT_NE(nodes_of(false, 1), nodes_of(false, 2));
}

TEST_F(LinePenTest, ScribbleDropsShortSubStepsAndIgnoresPressureWithoutAmounts) {
  auto scribble_lines = [&](float pressure, float step, int moves) {
    *params->rand() = BrushStrokeParams().rand()[0];
    auto pen = make<PenScribble>(20);
    pen->strokePressure(pressure, 0);
    pen->strokeBegin(CGPointMake(100, 100), 0);
    for (int i = 1; i <= moves; ++i) {
      pen->strokePressure(pressure, 0);
      pen->strokeMove(CGPointMake(100 + step * float(i), 100), i * 0.01);
    }
    vec->flushCG();
    return pen->lines;
  };
  // 800 sub-steps a fortieth of a unit apart: far fewer lines, none
  // shorter than 2.
  const std::vector<RecordedLine> slow = scribble_lines(1, 0.1f, 200);
  ASSERT_FALSE(slow.empty());
  EXPECT_LT(slow.size(), 400u);
  for (const RecordedLine& l : slow) {
    EXPECT_GE(length(l), 2);
    EXPECT_FLOAT_EQ(l.width, 1);  // thickness 1 at a factor of 1
  }
  // One long move: four sub-steps, the stroke's first never drawn.
  EXPECT_EQ(scribble_lines(1, 40, 1).size(), 3u);
  const std::vector<RecordedLine> soft = scribble_lines(0.2f, 0.1f, 200);
  ASSERT_EQ(soft.size(), slow.size());
  for (size_t i = 0; i < soft.size(); ++i) EXPECT_FLOAT_EQ(soft[i].b.x, slow[i].b.x) << i;
}

TEST_F(LinePenTest, WebLinksExactlyThePointsItsDrawsAllow) {
  // A zig-zag stroke; before each move, replay the stroke generator over
  // the history: a point closer than the size draws once and is linked
  // when the draw is above 0.9. The oldest stored point is never visited.
  auto web = make<PenWeb>(60, {{"flow", 0.5f}});
  web->strokeBegin(CGPointMake(100, 100), 0);
  size_t expectedLinks = 0;
  for (int i = 1; i <= 300; ++i) {
    const br_float2 b{100 + 0.7f * float(i), 100 + float((i * 37) % 50)};
    br_rand_s copy = *params->rand();
    std::vector<br_float2> expected;
    const std::vector<br_float2>& history = web->points();
    for (size_t k = 1; k < history.size(); ++k) {
      const br_float2 p = history[k];
      if ((p.x - b.x) * (p.x - b.x) + (p.y - b.y) * (p.y - b.y) < 60 * 60 && br_rand_float(&copy) > 0.9f)
        expected.push_back(p);
    }
    const size_t before = web->lines.size();
    web->strokeMove(CGPointMake(b.x, b.y), i * 0.01);
    ASSERT_EQ(web->lines.size() - before, 1 + expected.size()) << i;
    EXPECT_EQ(web->lines[before].alpha, 0.5f);  // the stroke line
    for (size_t k = 0; k < expected.size(); ++k) {
      const RecordedLine& l = web->lines[before + 1 + k];
      EXPECT_EQ(l.b.x, expected[k].x);
      EXPECT_EQ(l.b.y, expected[k].y);
      EXPECT_EQ(l.alpha, 0.5f);
    }
    expectedLinks += expected.size();
  }
  EXPECT_GT(expectedLinks, 100u);
  // "connect" on by default: the history outlives the stroke.
  web->strokeEnd();
  EXPECT_EQ(web->points().size(), 301u);
}

TEST_F(LinePenTest, FurWithOnePointDrawsOnlyTheStrokeLine) {
  auto fur = make<PenFur>(4);
  fur->strokeBegin(CGPointMake(100, 100), 0);
  fur->strokeMove(CGPointMake(101, 100), 0.01);
  EXPECT_EQ(fur->lines.size(), 1u);
  fur->strokeEnd();
  EXPECT_TRUE(fur->points().empty());  // "connect" off
}

}  // namespace
