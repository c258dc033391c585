// The smooth and sketchy tools: history limits, which history points get
// linked under a known random state, reach and fall-off.
#include <cmath>

#include "brushes/br_rand.h"
#include "brushes/settings/SmoothingSettingsBase.h"
#include "brushes/tools/BrushSketchy.h"
#include "brushes/tools/BrushSmooth.h"
#include "tests/brushes/tools/tool_fixture.h"

namespace {

class LineHistoryTest : public tools_test::CanvasTest {
 protected:
  template <class T>
  std::shared_ptr<T> make() {
    auto b = std::make_shared<T>();
    b->setStrokeParams(params);
    auto s = std::static_pointer_cast<SmoothingSettingsBase>(b->getSettings());
    s->setSize(1);
    s->setFallOff(0);
    s->setInterStroke(false);
    return b;
  }
  // Starts a stroke through the given history points, flushing what they
  // drew, so that only the next step is queued.
  void history(Brush& b, const std::vector<CGPoint>& pts) {
    b.touchBegan();
    b.strokeBegin(pts.front(), 0);
    for (size_t i = 1; i < pts.size(); ++i) b.strokeMove(pts[i], 0);
    vec->flushCG();
  }
};

TEST_F(LineHistoryTest, HistoriesKeepTheirNewestPoints) {
  auto smooth = make<BrushSmooth>();
  auto sketchy = make<BrushSketchy>();
  params->setStageVector(std::weak_ptr<IMStageVector>());  // count only, draw nothing
  struct Case {
    BrushLineHistory* brush;
    size_t limit;
  } cases[] = {{smooth.get(), 1024}, {sketchy.get(), 2048}};
  for (const Case& c : cases) {
    c.brush->touchBegan();
    c.brush->strokeBegin(CGPointMake(0, 0), 0);
    for (int i = 1; i < 3000; ++i) c.brush->strokeMove(CGPointMake(i * 100.0, 0), 0);
    ASSERT_EQ(c.brush->history().size(), c.limit);
    EXPECT_EQ(c.brush->history().back().x, 2999 * 100.0f);
    EXPECT_EQ(c.brush->history().front().x, float(3000 - c.limit) * 100.0f);
    c.brush->touchBegan();
    EXPECT_TRUE(c.brush->history().empty());
  }
  // Across strokes the history survives the touch; clearHistory empties it.
  std::static_pointer_cast<SmoothingSettingsBase>(smooth->getSettings())->setInterStroke(true);
  smooth->strokeBegin(CGPointMake(1, 1), 0);
  smooth->touchBegan();
  EXPECT_EQ(smooth->history().size(), 1u);
  smooth->clearHistory();
  EXPECT_TRUE(smooth->history().empty());
}

TEST_F(LineHistoryTest, SketchyLinksExactlyThePointsThatPassBothTests) {
  auto sketchy = make<BrushSketchy>();
  std::vector<CGPoint> pts;
  for (int i = 0; i < 40; ++i) pts.push_back(CGPointMake(100 + 3 * i, 100 + 2 * (i % 7)));
  history(*sketchy, pts);
  const CGPoint c = CGPointMake(160, 104);
  // Replay the draws on a copy of the random state.
  br_rand_s copy = *params->rand();
  size_t expected = 1;  // the stroke line
  const std::vector<br_float2>& h = sketchy->history();
  for (size_t i = 1; i < h.size(); ++i) {
    const float dx = h[i].x - float(c.x), dy = h[i].y - float(c.y), d = dx * dx + dy * dy;
    if (!(d < 4000.0f)) continue;
    if (br_rand_float(&copy) > d / 4000) ++expected;
  }
  ASSERT_GT(expected, 5u);
  ASSERT_LT(expected, h.size());
  sketchy->strokeMove(c, 0);
  EXPECT_EQ(vec->itemCount(), expected);
}

TEST_F(LineHistoryTest, SmoothDrawsTheSameNumberOfDrawsAsItsRule) {
  auto smooth = make<BrushSmooth>();
  std::vector<CGPoint> pts;
  for (int i = 0; i < 40; ++i) pts.push_back(CGPointMake(100 + 2 * i, 100 + (i % 3)));  // steps < √6 apart
  history(*smooth, pts);
  const CGPoint c = CGPointMake(150, 104);
  br_rand_s copy = *params->rand();
  size_t expected = 1;
  const std::vector<br_float2>& h = smooth->history();
  for (size_t i = 1; i < h.size(); ++i) {
    const float dx = h[i].x - float(c.x), dy = h[i].y - float(c.y), d = dx * dx + dy * dy;
    if (!(d < 4000.0f) || !(br_rand_float(&copy) > d / 4000)) continue;
    const float fx = h[i].x - h[i - 1].x, fy = h[i].y - h[i - 1].y;
    if (fx * fx + fy * fy < 6) br_rand_float(&copy);
    br_rand_float(&copy);
    ++expected;
  }
  smooth->strokeMove(c, 0);
  EXPECT_EQ(vec->itemCount(), expected);
  // The generator moved on by exactly the replayed draws.
  EXPECT_EQ(br_rand_float(&copy), br_rand_float(params->rand()));
}

TEST_F(LineHistoryTest, ReachAndSinglePointHistory) {
  for (int k = 0; k < 2; ++k) {
    std::shared_ptr<BrushLineHistory> b;
    if (k == 0) b = make<BrushSmooth>();
    else b = make<BrushSketchy>();
    // One history point: only the faint stroke line.
    b->touchBegan();
    b->strokeBegin(CGPointMake(200, 200), 0);
    b->strokeMove(CGPointMake(203, 200), 0);
    EXPECT_EQ(vec->itemCount(), 1u);
    vec->flushCG();
    // A point exactly √4000 away is never linked, whatever the draws.
    for (int i = 0; i < 50; ++i) {
      history(*b, {CGPointMake(100, 100), CGPointMake(100, 100), CGPointMake(300, 300)});
      b->strokeMove(CGPointMake(160, 120), 0);  // (60, 20) from the second point: D = 4000
      EXPECT_EQ(vec->itemCount(), 1u) << "kind " << k;
      vec->flushCG();
    }
    // With fall-off 1 the reach is 30 px: a point 31 px away is not linked,
    // one 5 px away along the stroke may be.
    std::static_pointer_cast<SmoothingSettingsBase>(b->getSettings())->setFallOff(1);
    for (int i = 0; i < 50; ++i) {
      history(*b, {CGPointMake(100, 100), CGPointMake(100, 100), CGPointMake(300, 300)});
      b->strokeMove(CGPointMake(131, 100), 0);
      EXPECT_EQ(vec->itemCount(), 1u);
      vec->flushCG();
    }
  }
}

}  // namespace
