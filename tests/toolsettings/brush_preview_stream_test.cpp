// What the brush preview hands a brush: a brush that only records the
// stroke protocol, in the old style (batches every 32 points) and the new
// style (updates every 8 points only when it paints in the current colour),
// with the announcement of the stroke's end three quarters along.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "brushes/BrushAirbrush.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "platform/dispatch/run_loop.h"
#include "platform/metal/metal.h"
#include "toolsettings/IMBrushPreview.h"

namespace {

struct StreamEvent {
  char kind;       // b begin, m move, B/E batch begin/end, w will end, e end, N/U/X new begin/update/end
  float x;         // x of the newest point the brush was given
  double time;     // time (will end: the stroke's total time)
  float distance;  // will end: the distance left
};

class RecordingBrush : public BrushAirbrush {
 public:
  RecordingBrush(bool newStyle, unsigned mode, float rate)
      : BrushAirbrush("Brush"), newStyle_(newStyle), mode_(mode), rate_(rate) {}
  bool useNewStrokeStyle() override { return newStyle_; }
  unsigned previewMode() override { return mode_; }
  float getInterpolationRate() override { return rate_; }
  void strokeBegin(CGPoint p, double t) override { add('b', float(p.x), t); }
  void strokeMove(CGPoint p, double t) override { add('m', float(p.x), t); }
  void strokeBatchBegin() override { add('B'); }
  void strokeBatchEnd() override { add('E'); }
  void strokeWillEndAtTime(double t, float d) override { events.push_back({'w', x_, t, d}); }
  void strokeEnd() override { add('e'); }
  void strokeNewBegin(br_stroke_s* s) override { add('N', br_stroke_last_point(s).pos_x); }
  CGRect strokeNewUpdate(br_stroke_s* s) override {
    add('U', br_stroke_last_point(s).pos_x);
    return CGRectNull;
  }
  void strokeNewEnd(br_stroke_s* s) override { add('X', br_stroke_last_point(s).pos_x); }

  size_t count(char kind) const {
    size_t n = 0;
    for (const auto& e : events) n += e.kind == kind;
    return n;
  }
  std::vector<StreamEvent> events;

 private:
  void add(char kind, float x = -1, double t = 0) {
    if (x >= 0) x_ = x;
    events.push_back({kind, x_, t, 0});
  }
  bool newStyle_;
  unsigned mode_;
  float rate_;
  float x_ = 0;
};

class BrushPreviewStream : public ::testing::Test {
 protected:
  void TearDown() override {
    im_run_loop_drain();
    Brush::sharedSelect(nullptr);
    MTLWaitUntilIdle();
  }
  // The events of the first stroke of a 300 x 80 pixel preview at size 10
  // (margin 10, 280 points); taking the image runs the stroke again after.
  std::vector<StreamEvent> record(bool newStyle, unsigned mode, float rate) {
    auto brush = std::make_shared<RecordingBrush>(newStyle, mode, rate);
    brush->settings()->setSize(10);
    Brush::sharedSelect(brush);
    auto p = IMBrushPreview::make(CGRectMake(0, 0, 300, 80));
    p->setContentScaleFactor(1);
    p->layoutSubviews();
    EXPECT_TRUE(p->imageForPreview());
    std::vector<StreamEvent> first;
    for (const auto& e : brush->events) {
      first.push_back(e);
      if (e.kind == 'e' || e.kind == 'X') break;
    }
    return first;
  }
};

size_t countOf(const std::vector<StreamEvent>& events, char kind) {
  return size_t(std::count_if(events.begin(), events.end(), [kind](const StreamEvent& e) { return e.kind == kind; }));
}

TEST_F(BrushPreviewStream, BatchesFollowTheStrokeStyleAndPreviewMode) {
  const struct {
    bool newStyle;
    unsigned mode;
    float rate;
    size_t batchEnds, updates;  // old style: E incl. the last; new style: U incl. the last
  } cases[] = {
      {false, 0, 0, 10, 0},  // x = 31, 63, ..., 287 and the end
      {false, 8, 3, 10, 0},  // the interval does not depend on the mode or spacing
      {true, 8, 0, 0, 36},   // x = 15, 23, ..., 287 and the end
      {true, 0, 0, 0, 1},    // only the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.newStyle << " mode " << c.mode << " rate " << c.rate);
    const std::vector<StreamEvent> ev = record(c.newStyle, c.mode, c.rate);
    EXPECT_EQ(countOf(ev, 'E'), c.batchEnds);
    EXPECT_EQ(countOf(ev, 'U'), c.updates);
    EXPECT_EQ(countOf(ev, c.newStyle ? 'N' : 'b'), 1u);
    EXPECT_EQ(countOf(ev, c.newStyle ? 'X' : 'e'), 1u);
    // Every point emitted: a batch in mid-stroke closes at x mod 32 = 31.
    for (size_t i = 0; c.rate == 0 && i + 1 < ev.size(); ++i) {
      if (ev[i].kind == 'E' && ev[i + 1].kind == 'B') {
        EXPECT_EQ(int(ev[i].x) % 32, 31) << ev[i].x;
      }
    }
    if (c.newStyle) {
      EXPECT_EQ(ev.back().x, 290);
    } else {
      EXPECT_EQ(countOf(ev, 'B'), c.batchEnds);
    }
  }
}

// Old style: every move is farther than the spacing from the one before;
// the end is announced once, at x = 3n/4, with the stroke's whole time and
// a quarter of its length.
TEST_F(BrushPreviewStream, MovesKeepTheSpacingAndTheEndIsAnnouncedThreeQuartersAlong) {
  for (float rate : {0.0f, 3.0f}) {
    SCOPED_TRACE(rate);
    const std::vector<StreamEvent> ev = record(false, 0, rate);
    const auto begin = std::find_if(ev.begin(), ev.end(), [](const StreamEvent& e) { return e.kind == 'b'; });
    ASSERT_NE(begin, ev.end());
    EXPECT_EQ(begin->x, 10);
    float lastX = 10;
    double lastTime = 0;
    size_t moves = 0;
    const StreamEvent* willEnd = nullptr;
    for (const auto& e : ev) {
      if (e.kind == 'w') willEnd = &e;
      if (e.kind != 'm') continue;
      EXPECT_GT(e.x - lastX, rate);
      EXPECT_GT(e.time, lastTime);
      lastX = e.x, lastTime = e.time, ++moves;
    }
    EXPECT_EQ(moves, rate == 0 ? 279u : 69u);
    ASSERT_EQ(countOf(ev, 'w'), 1u);
    EXPECT_EQ(willEnd->x, 210);
    // A move's time is its t (its share of the 280 points) of the whole time.
    EXPECT_NEAR(lastTime, willEnd->time * (lastX - 10) / 280, willEnd->time * 1e-4);
    // The S-curve is longer than its 280 points across, not much longer.
    EXPECT_GT(willEnd->distance * 4, 280);
    EXPECT_LT(willEnd->distance * 4, 280 * 1.5);
  }
}

}  // namespace
