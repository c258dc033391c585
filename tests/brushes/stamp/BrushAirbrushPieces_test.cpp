// Plain stamps handed to the GPU in pieces while the stroke is walked leave
// the stage exactly as whole spans drawn after the walk do.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tests/brushes/stamp/stamp_fixture.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "platform/metal/metal_execution.h"

namespace {

using stamp_test::stroke_point;
using stamp_test::texture_bytes;

struct Case {
  const char* name;
  float radius;
  int path;     // 0 a row, 1 rows joined by legs going down, 2 a loop back up and left
  int updates;  // redraw every this many points (0: only at the end)
  std::function<void(BrushAirbrushSettings&)> tweak;
};

class PiecesTest : public stamp_test::StageTest {
 protected:
  PiecesTest() : StageTest(CGSizeMake(512, 512)) {}

  static std::vector<CGPoint> pathOf(int kind) {
    std::vector<CGPoint> pts;
    for (int i = 0; i <= 60; ++i) {
      const float t = float(i);
      if (kind == 0) pts.push_back(CGPointMake(20.3f + t * 7.1f, 130.7f));
      if (kind == 1) pts.push_back(CGPointMake(20.3f + std::fmod(t, 20.0f) * 22.1f, 30.7f + std::floor(t / 20) * 21.3f + t * 0.37f));
      if (kind == 2) {
        const float a = t * 0.11f;
        pts.push_back(CGPointMake(256.4f + 180 * std::cos(a) - t, 256.6f + 150 * std::sin(a) + t * 0.5f));
      }
    }
    return pts;
  }

  // The stage's bytes, tile by tile, and which tiles exist.
  std::vector<uint8_t> stageBytes() {
    std::vector<uint8_t> all;
    for (uint32_t ty = 0; ty < 2; ++ty)
      for (uint32_t tx = 0; tx < 2; ++tx) {
        std::shared_ptr<IMStageTile> tile = stage->tileAtX(tx, ty, nullptr);
        all.push_back(tile ? 1 : 0);
        if (!tile) continue;
        std::vector<uint8_t> px = texture_bytes(tile->gpuTexture());
        all.insert(all.end(), px.begin(), px.end());
      }
    return all;
  }

  std::vector<uint8_t> draw(const Case& c, bool pieces) {
    br_rand_s start = *params->rand();
    auto brush = std::make_shared<BrushAirbrush>();
    BrushAirbrushSettings& s = *brush->settings();
    s.setSize(c.radius);
    s.setFlow(0.6f);
    s.setSpacing(0.125f);
    s.setSolid(true);
    if (c.tweak) c.tweak(s);
    brush->setDrawsInPieces(pieces, pieces);
    brush->setStrokeParams(params);
    EXPECT_EQ(brush->drawsInPieces(), pieces);
    const std::vector<CGPoint> pts = pathOf(c.path);
    br_stroke_s* stroke = br_stroke_new();
    br_stroke_begin(stroke, stroke_point(float(pts[0].x), float(pts[0].y), 0));
    brush->strokeNewBegin(stroke);
    double t = 0;
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
      br_stroke_add_point(stroke, stroke_point(float(pts[i].x), float(pts[i].y), t += 0.01));
      if (c.updates && i % size_t(c.updates) == 0) brush->strokeNewUpdate(stroke);
    }
    br_stroke_end(stroke, stroke_point(float(pts.back().x), float(pts.back().y), t + 0.01));
    brush->strokeNewEnd(stroke);
    br_stroke_free(stroke);
    std::vector<uint8_t> bytes = stageBytes();
    stage->clear();
    *params->rand() = start;
    return bytes;
  }
};

TEST_F(PiecesTest, PiecesDrawWhatWholeSpansDraw) {
  const Case cases[] = {
      {"row r2", 2, 0, 0, nullptr},
      {"row r8, redrawn", 8, 0, 7, nullptr},
      {"legs r2", 2, 1, 0, nullptr},
      {"legs r5.3, redrawn", 5.3f, 1, 5, nullptr},
      {"loop r3.7", 3.7f, 2, 0, nullptr},
      {"loop r2, over 4096 stamps", 2, 2, 0, [](BrushAirbrushSettings& s) { s.setSpacing(0.02f); }},
      {"turned, scattered, jittered", 4.4f, 1, 9,
       [](BrushAirbrushSettings& s) {
         s.setAngle(30);
         s.setJitterAngle(0.5f);
         s.setScatter(0.3f);
         s.setJitterSize(0.4f);
         s.setFlipping(3);
         s.setJitterColorMode(1);
         s.setJitterHue(0.4f);
       }},
      {"tilt fade, colour noise", 6, 2, 11,
       [](BrushAirbrushSettings& s) {
         s.setTiltFade(0.5f);
         s.setJitterColorMode(3);
         s.setJitterLightness(0.3f);
       }},
      {"smoothed, corrected", 3, 1, 6,
       [](BrushAirbrushSettings& s) {
         s.setStrokeSmoothing(0.3f);
         s.setRealtimeCorrection(1);
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> whole = draw(c, false);
    std::vector<uint8_t> pieces = draw(c, true);
    ASSERT_EQ(whole.size(), pieces.size()) << c.name;
    size_t differ = 0;
    for (size_t i = 0; i < whole.size(); ++i) differ += whole[i] != pieces[i];
    EXPECT_EQ(differ, 0u) << c.name;
    EXPECT_GT(whole.size(), 4u) << c.name;
  }
}

// Unless told otherwise a brush hands plain stamps of a radius up to 8
// over in pieces where that overlaps the walk: with more than one worker
// and commits that run apart from it. Larger stamps, on one worker, with
// commits run at once, with mixing, with mirror images, or turned off, go
// in whole spans.
TEST_F(PiecesTest, PiecesByDefaultWhereThereAreWorkersToOverlapTheWalk) {
  struct Row {
    const char* name;
    float radius;
    unsigned workers;
    bool synchronous;
    int mixMode;
    bool mirrored;
    bool allowed;
    bool pieces;
  };
  const Row rows[] = {
      {"two workers", 2, 2, false, 0, false, true, true},
      {"eight workers, radius 8", 8, 8, false, 0, false, true, true},
      {"radius 8.5", 8.5f, 8, false, 0, false, true, false},
      {"one worker", 2, 1, false, 0, false, true, false},
      {"commits run at once", 2, 4, true, 0, false, true, false},
      {"mixing", 2, 4, false, 1, false, true, false},
      {"mirror images", 2, 4, false, 0, true, true, false},
      {"turned off", 2, 4, false, 0, false, false, false},
  };
  for (const Row& r : rows) {
    MTLSetWorkerCount(r.workers);
    MTLSetSynchronousExecution(r.synchronous);
    stage->setMirroringHorizontal(r.mirrored, false);
    auto brush = std::make_shared<BrushAirbrush>();
    brush->settings()->setSize(r.radius);
    brush->settings()->setMixMode(r.mixMode);
    if (!r.allowed) brush->setDrawsInPieces(false);
    brush->setStrokeParams(params);
    EXPECT_EQ(brush->drawsInPieces(), r.pieces) << r.name;
  }
  stage->setMirroringHorizontal(false, false);
  MTLSetSynchronousExecution(true);
  MTLSetWorkerCount(0);
}

}  // namespace
