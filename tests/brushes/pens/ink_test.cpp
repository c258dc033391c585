// The ink pen: stamp placement, quad buffers and their rewriting, and the
// S-curve demo through the stage.
#include <cmath>
#include <cstring>

#include "brushes/pens/BrushPen.h"
#include "brushes/pens/IMQuadBuffer.h"
#include "brushes/pens/PenInk.h"
#include "brushes/settings/BrushPenSettings.h"
#include "tests/brushes/tools/tool_fixture.h"

namespace {

std::vector<float> quads_of(const IMQuadBuffer& qb) {
  const float* v = static_cast<const float*>(gpu_buffer_map(qb.gpuBuffer(), gpu_map_read));
  std::vector<float> out(v, v + size_t(qb.quadCount()) * 12);
  gpu_buffer_unmap(qb.gpuBuffer());
  return out;
}

// Centre of quad i.
br_float2 centre(const std::vector<float>& q, size_t i) {
  const float* c = &q[i * 12];
  return {(c[0] + c[6]) / 2, (c[1] + c[7]) / 2};
}

class InkTest : public tools_test::CanvasTest {
 protected:
  using Values = std::vector<std::pair<std::string, NSAny>>;

  void SetUp() override {
    CanvasTest::SetUp();
    tool = BrushPen::create();
    tool->setStrokeParams(params);
    tool->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "basic"}, {"size", 4.0f}}));
    ink = std::dynamic_pointer_cast<PenInk>(tool->pen());
    ASSERT_NE(ink, nullptr);
    stroke = br_stroke_new();
  }
  void TearDown() override {
    br_stroke_free(stroke);
    CanvasTest::TearDown();
  }
  void add(float x, float y, double t) {
    br_cp_s* cp = br_cp_new();
    cp->pos_x = x;
    cp->pos_y = y;
    cp->pressure = 1;
    cp->time = t;
    if (stroke->point_count == 0) br_stroke_begin(stroke, cp);
    else br_stroke_add_point(stroke, cp);
  }
  // A straight line of points 2 units apart from x0 to x1 at y 100.
  void line(float x0, float x1) {
    for (float x = x0; x <= x1; x += 2) add(x, 100, x * 0.001);
  }
  std::shared_ptr<BrushPen> tool;
  std::shared_ptr<PenInk> ink;
  br_stroke_s* stroke;
};

TEST_F(InkTest, FirstStampOnTheFirstPointThenOneUnitApart) {
  line(50, 150);
  tool->strokeNewBegin(stroke);
  tool->strokeNewUpdate(stroke);
  ASSERT_EQ(ink->quadBuffers().size(), 1u);
  const std::vector<float> q = quads_of(*ink->quadBuffers()[0]);
  ASSERT_GT(q.size(), 12u * 50);
  const br_cp_s p0 = br_stroke_smoothed_point(stroke, 0, 0);
  EXPECT_FLOAT_EQ(centre(q, 0).x, p0.pos_x);
  EXPECT_FLOAT_EQ(centre(q, 0).y, p0.pos_y);
  // Size 4, spacing 0.15: 0.6 is below the floor of 1.
  for (size_t i = 1; i + 1 < q.size() / 12; ++i)
    EXPECT_NEAR(centre(q, i).x - centre(q, i - 1).x, 1.0f, 1e-3) << i;
  // Half extent: the evaluated size, 4.
  EXPECT_NEAR(std::hypot(q[0] - q[3], q[1] - q[4]), 8, 1e-3);
}

TEST_F(InkTest, NoQuadUnderAQuarterUnit) {
  add(80, 80, 0);
  add(80.1f, 80.1f, 0.01);
  add(80.05f, 80.15f, 0.02);
  tool->strokeNewBegin(stroke);
  EXPECT_TRUE(CGRectIsNull(tool->strokeNewUpdate(stroke)));
  ASSERT_EQ(ink->quadBuffers().size(), 1u);
  EXPECT_EQ(ink->quadBuffers()[0]->quadCount(), 0u);
}

TEST_F(InkTest, TheTwoHundredFiftySeventhQuadOpensABufferThatRewritesExactly) {
  NSAny values = tool->settings()->params()->values();
  values.setObject(0.5f, "jitterSize");
  values.setObject(0.5f, "jitterFlow");
  values.setObject(0.3f, "scatter");
  line(10, 500);
  tool->strokeNewBegin(stroke);
  tool->strokeNewUpdate(stroke);
  const auto& qbs = ink->quadBuffers();
  ASSERT_GE(qbs.size(), 2u);
  EXPECT_EQ(qbs[0]->quadCount(), 256u);
  const std::vector<float> second = quads_of(*qbs[1]);
  // Change a point inside the second buffer's stretch: buffers from there
  // are rewritten from their saved states and come out byte for byte the
  // same (the change is undone before the rewrite).
  stroke->first_changed = qbs[1]->endCpi() > 8 ? qbs[0]->endCpi() + 6 : stroke->point_count - 1;
  tool->strokeNewUpdate(stroke);
  const std::vector<float> again = quads_of(*ink->quadBuffers()[1]);
  ASSERT_EQ(again.size(), second.size());
  EXPECT_EQ(std::memcmp(again.data(), second.data(), again.size() * sizeof(float)), 0);
  // The first buffer was not touched: still 256 quads from the first walk.
  EXPECT_EQ(ink->quadBuffers()[0]->quadCount(), 256u);
}

TEST_F(InkTest, AShrinkingStrokeLeavesNoGhostBuffers) {
  line(10, 600);
  tool->strokeNewBegin(stroke);
  tool->strokeNewUpdate(stroke);
  const size_t before = ink->quadBuffers().size();
  ASSERT_GE(before, 2u);
  // Predicted points withdrawn: the stroke now ends near its start.
  const int keep = 20;
  for (int i = keep; i < stroke->point_count; ++i) br_cp_free(stroke->points[i]);
  stroke->point_count = keep;
  stroke->first_changed = keep - 1;
  tool->strokeNewUpdate(stroke);
  ASSERT_EQ(ink->quadBuffers().size(), 1u);
  // Nothing beyond the remaining points is drawn.
  const std::vector<float> q = quads_of(*ink->quadBuffers()[0]);
  for (size_t i = 0; i < q.size() / 12; ++i) EXPECT_LT(centre(q, i).x, 10 + 2 * keep + 4);
}

TEST_F(InkTest, DistanceEndTaperShowsOnlyAfterTheFinalUpdate) {
  tool->settings()->loadSettingsFromDictionary(NSAny::dictionary(
      {{"algorithm", "basic"}, {"size", 8.0f}, {"taperMode", 0}, {"taperOut", 0.2f}, {"taperSize", 0.9f}}));
  ink = std::dynamic_pointer_cast<PenInk>(tool->pen());
  line(10, 500);
  tool->strokeNewBegin(stroke);
  tool->strokeNewUpdate(stroke);
  auto last_size = [&] {
    const IMQuadBuffer& qb = *ink->quadBuffers().back();
    const std::vector<float> q = quads_of(qb);
    const size_t i = q.size() / 12 - 1;
    return std::hypot(q[i * 12] - q[i * 12 + 3], q[i * 12 + 1] - q[i * 12 + 4]) / 2;
  };
  EXPECT_NEAR(last_size(), 8, 1e-3);  // no end taper while drawing
  tool->strokeNewEnd(stroke);
  EXPECT_LT(last_size(), 2.5f);       // thinned at the end
}

TEST_F(InkTest, SmoothingReachesBackFifteenHundredthsOfASecond) {
  line(10, 800);  // points 2 units and 2 ms apart
  tool->strokeNewBegin(stroke);
  tool->strokeNewUpdate(stroke);
  const auto& qbs = ink->quadBuffers();
  ASSERT_GE(qbs.size(), 3u);
  const int late = qbs[1]->endCpi() + 10;
  stroke->first_changed = late;
  const size_t plain = ink->findStartingQBForUpdate(stroke);
  EXPECT_EQ(plain, 2u);
  // Smoothing 1: a window of 0.15 s, 75 points here, reaches further back.
  tool->settings()->params()->setValue(NSAny(1.0f), "smoothing");
  const size_t smoothed = ink->findStartingQBForUpdate(stroke);
  EXPECT_LT(smoothed, plain);
  const int c = late - 4 - 75;
  EXPECT_GE(qbs[smoothed]->endCpi(), c - 1);
  if (smoothed > 0) {
    EXPECT_LT(qbs[smoothed - 1]->endCpi(), c);
  }
}

TEST_F(InkTest, LegacyBlendIndexSetsTheSettingsBlend) {
  const struct {
    int index, blend;
  } cases[] = {{0, 2}, {1, 1}, {2, 0}, {3, 3}};
  for (const auto& c : cases) {
    tool->settings()->params()->setValue(NSAny(c.index), "blend");
    EXPECT_EQ(tool->settings()->blend(), c.blend) << c.index;
  }
}

// The stage's tiles as 16-bit words (a tile never made reads as blank).
std::vector<std::vector<uint16_t>> stage_tiles(IMStage& stage) {
  std::vector<std::vector<uint16_t>> tiles;
  for (int32_t y = 0; y < stage.yTiles(); ++y) {
    for (int32_t x = 0; x < stage.xTiles(); ++x) {
      bool colour = false;
      const auto tile = stage.tileAtX(uint32_t(x), uint32_t(y), &colour);
      std::vector<uint16_t> words(size_t(stage.tileSize()) * stage.tileSize(), 0);
      if (tile) gpu_texture_read(tile->gpuTexture(), words.data());
      tiles.push_back(std::move(words));
    }
  }
  return tiles;
}

// A stroke drawn with an update every few points.
struct UpdateCase {
  const char* name;
  float size;
  std::vector<std::pair<std::string, NSAny>> values;
  int every;       // points between updates
  int withdrawn;   // points taken back before the last update
};

// Updates redraw only where the quads changed; the stage must hold what
// clearing it and drawing every quad of the stroke gives, tile by tile.
TEST_F(InkTest, UpdatesLeaveTheStageAsAWholeRedrawWould) {
  const UpdateCase cases[] = {
      {"fine", 4, {}, 4, 0},
      {"broad", 40, {}, 4, 0},
      {"jitter and scatter", 12, {{"jitterSize", 0.5f}, {"jitterFlow", 0.4f}, {"scatter", 0.3f}}, 3, 0},
      {"turned square nib", 16, {{"shape", 1}, {"angle", 30.0f}, {"hardness", 1.0f}}, 5, 0},
      {"smoothed", 10, {{"smoothing", 0.6f}}, 2, 0},
      {"withdrawn points", 8, {}, 6, 9},
  };
  for (const UpdateCase& c : cases) {
    stage->clear();
    tool->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "basic"}, {"size", c.size}}));
    for (const auto& [key, value] : c.values) tool->settings()->params()->setValue(value, key);
    ink = std::dynamic_pointer_cast<PenInk>(tool->pen());
    br_stroke_free(stroke);
    stroke = br_stroke_new();
    tool->strokeNewBegin(stroke);
    for (int i = 0; i < 160; ++i) {
      const float t = float(i);
      add(30 + t * 2.7f, 160 + 90 * std::sin(t * 0.05f) + 0.4f * (i % 3), i * 0.004);
      if (i % c.every == 0) tool->strokeNewUpdate(stroke);
    }
    if (c.withdrawn) {
      const int keep = stroke->point_count - c.withdrawn;
      for (int i = keep; i < stroke->point_count; ++i) br_cp_free(stroke->points[i]);
      stroke->point_count = keep;
      stroke->first_changed = keep - 1;
    }
    tool->strokeNewUpdate(stroke);
    const auto updated = stage_tiles(*stage);
    std::vector<IMStageQuads> all;
    for (const auto& qb : ink->quadBuffers()) all.push_back(qb->stageQuads());
    stage->clear();
    stage->stamp(*ink->stamp(), all, CGRectMake(0, 0, stage->size().width, stage->size().height), true);
    const auto whole = stage_tiles(*stage);
    ASSERT_EQ(updated.size(), whole.size());
    for (size_t t = 0; t < whole.size(); ++t) EXPECT_TRUE(updated[t] == whole[t]) << c.name << ": tile " << t;
  }
}

// An update resumes the walk where the first changed point can reach, and
// the pen keeps its quad buffers from stroke to stroke: after another
// stroke, a stroke drawn with many updates must give the quads and stage
// bytes of a new pen walking it once.
TEST_F(InkTest, UpdatesAfterAnotherStrokeGiveTheQuadsOfOneWalk) {
  const UpdateCase cases[] = {
      {"fine", 4, {}, 4, 0},
      {"broad", 40, {}, 3, 0},
      {"jitter and scatter", 12, {{"jitterSize", 0.5f}, {"jitterFlow", 0.4f}, {"scatter", 0.3f}}, 3, 0},
      {"smoothed", 6, {{"smoothing", 0.6f}}, 2, 0},
      {"pressure and speed", 8, {{"pressureSize", 0.8f}, {"velocityFlow", -0.5f}}, 5, 0},
      {"end taper", 8, {{"taperMode", 0}, {"taperOut", 0.3f}, {"taperSize", 0.9f}}, 4, 0},
      {"withdrawn points", 5, {}, 6, 9},
  };
  auto point = [](int i) {
    const float t = float(i);
    return br_float2{20 + t * 1.6f, 160 + 110 * std::sin(t * 0.03f) + 0.4f * float(i % 3)};
  };
  // Draws points [0, count) with an update every `every` (0: one update at
  // the end); returns the quads and the stage.
  auto draw = [&](BrushPen& pen, int count, int every, int withdrawn) {
    br_stroke_s* s = br_stroke_new();
    pen.strokeNewBegin(s);
    for (int i = 0; i < count + withdrawn; ++i) {
      br_cp_s* cp = br_cp_new();
      cp->pos_x = point(i).x, cp->pos_y = point(i).y, cp->pressure = 0.5f + 0.4f * std::sin(i * 0.1f);
      cp->time = i * 0.004;
      if (i == 0) br_stroke_begin(s, cp);
      else br_stroke_add_point(s, cp);
      if (every && i % every == 0) pen.strokeNewUpdate(s);
    }
    if (withdrawn) {
      for (int i = count; i < s->point_count; ++i) br_cp_free(s->points[i]);
      s->point_count = count;
      s->first_changed = count - 1;
    }
    pen.strokeNewUpdate(s);
    pen.strokeNewEnd(s);
    br_stroke_free(s);
    std::vector<float> quads;
    for (const auto& qb : std::dynamic_pointer_cast<PenInk>(pen.pen())->quadBuffers()) {
      const std::vector<float> q = quads_of(*qb);
      quads.insert(quads.end(), q.begin(), q.end());
    }
    return std::make_pair(quads, stage_tiles(*stage));
  };
  auto make_pen = [&](const UpdateCase& c) {
    std::shared_ptr<BrushPen> pen = BrushPen::create();
    pen->setStrokeParams(params);
    pen->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "basic"}, {"size", c.size}}));
    for (const auto& [key, value] : c.values) pen->settings()->params()->setValue(value, key);
    return pen;
  };
  for (const UpdateCase& c : cases) {
    std::shared_ptr<BrushPen> used = make_pen(c);
    stage->clear();
    draw(*used, 420, 5, 0);  // stroke A: more buffers than B needs
    stage->clear();
    const auto many = draw(*used, 300, c.every, c.withdrawn);
    stage->clear();
    std::shared_ptr<BrushPen> fresh = make_pen(c);
    const auto once = draw(*fresh, 300, 0, 0);
    ASSERT_GT(once.first.size(), 12u * 64) << c.name;
    ASSERT_EQ(many.first.size(), once.first.size()) << c.name;
    EXPECT_EQ(std::memcmp(many.first.data(), once.first.data(), once.first.size() * sizeof(float)), 0) << c.name;
    ASSERT_EQ(many.second.size(), once.second.size());
    for (size_t t = 0; t < once.second.size(); ++t) {
      EXPECT_TRUE(many.second[t] == once.second[t]) << c.name << ": tile " << t;
    }
  }
}

TEST_F(InkTest, SCurveDemoThroughTheStage) {
  tool->settings()->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "basic"}, {"size", 8.0f}, {"pressureSize", 0.8f}}));
  ink = std::dynamic_pointer_cast<PenInk>(tool->pen());
  tool->dirtyRectReset();
  drive_new(*tool, stroke, demo_samples());
  const CGRect reported = tool->dirtyRectGet();
  apply_and_save(*tool, "pen-ink.png");
  const std::vector<uint32_t> px = ink_pixels();
  EXPECT_GT(painted(px), 1000u);
  EXPECT_EQ(painted_outside(px, reported), 0u);
}

}  // namespace
