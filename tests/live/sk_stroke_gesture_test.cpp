// The live stroke recognizer driven by recorded touches on a headless
// window: its states, the points it hands the engine, and the estimated
// values it holds back until they are corrected.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "live/SkStrokeGesture.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITouchRecording.h"
#include "sk/sk_client.h"
#include "sk/sk_state.h"
#include "sk/sk_stroke.h"
#include "tests/live/live_screen_fixture.h"

namespace {

// Notes every state the recognizer reaches before it is reset.
class ProbeGesture : public SkStrokeGesture {
 public:
  using SkStrokeGesture::SkStrokeGesture;
  void reset() override {
    finals.push_back(state());
    SkStrokeGesture::reset();
  }
  std::vector<UIGestureRecognizerState> finals;
};

class StrokeGestureTest : public LiveScreenTest {
 protected:
  void SetUp() override {
    LiveScreenTest::SetUp();
    view_ = UIView::make(CGRectMake(0, 0, 320, 240));
    window_->addSubview(view_);
    state_ = sk_state_create(640, 480);
    gesture_ = std::make_shared<ProbeGesture>(nullptr, nullptr);
    gesture_->setSkState(state_);
    view_->addGestureRecognizer(gesture_);
    injector_ = std::make_unique<UITouchInjector>(window_);
  }
  void TearDown() override {
    view_->removeGestureRecognizer(gesture_);
    gesture_.reset();
    injector_.reset();
    sk_state_destroy(state_);
    LiveScreenTest::TearDown();
  }
  // Plays `text` up to (not including) its last `keep` steps.
  void play(const std::string& text, size_t keep = 0) {
    std::string error;
    auto rec = UITouchRecording::parse(text, &error);
    ASSERT_TRUE(rec) << error;
    steps_ = rec->steps();
    for (size_t i = 0; i + keep < steps_.size(); ++i) step(i);
  }
  void step(size_t i) {
    const auto& s = steps_[i];
    const double wait = s.time - im_clock_now();
    if (wait > 0) im_run_loop_run_for(wait);
    if (!s.inputs.empty()) injector_->send(s.inputs, s.time);
    if (!s.updates.empty()) injector_->updateEstimatedProperties(s.updates);
  }
  sk_stroke_s* stroke() { return sk_client_get_stroke(sk_state_get_client(state_)); }
  std::vector<sk_point_t> points() {
    std::vector<sk_point_t> out;
    if (auto* s = stroke())
      for (uint32_t i = 0; i < sk_stroke_get_point_count(s); ++i) out.push_back(sk_stroke_get_point(s, i));
    return out;
  }

  std::shared_ptr<UIView> view_;
  sk_state_s* state_ = nullptr;
  std::shared_ptr<ProbeGesture> gesture_;
  std::unique_ptr<UITouchInjector> injector_;
  std::vector<UITouchRecording::Step> steps_;
};

}  // namespace

// Recorded touches (times on the fixture's clock, which starts at 10 s) and
// what they leave: the states the recognizer closed with, whether a stroke
// was committed, and the points of the stroke just before the last step.
TEST_F(StrokeGestureTest, RecordedTouchesDriveTheStroke) {
  struct Case {
    const char* name;
    bool coalesce;
    std::string text;
    std::vector<UIGestureRecognizerState> finals;
    bool committed;
    size_t pointsBeforeLast;
  };
  const std::vector<Case> cases = {
      {"finger lifted within the start window commits", true,
       "event 10.00\ntouch 1 began 10 10\n"
       "event 10.03\ntouch 1 moved 20 10\ncoalesced 1 10.02 15 10\n"
       "event 10.05\ntouch 1 ended 25 10\n",
       {UIGestureRecognizerStateEnded}, true, 3},
      {"two fingers in one event draw nothing", true,
       "event 10.00\ntouch 1 began 10 10\ntouch 2 began 60 60\n"
       "event 10.05\ntouch 1 ended 10 10\ntouch 2 ended 60 60\n",
       {UIGestureRecognizerStateFailed}, false, 0},
      {"a second finger after the window is ignored", true,
       "event 10.00\ntouch 1 began 10 10\n"
       "event 10.20\ntouch 1 moved 30 10\ntouch 2 began 80 80\n"
       "event 10.25\ntouch 1 moved 40 10\ntouch 2 moved 90 80\n"
       "event 10.30\ntouch 1 ended 50 10\ntouch 2 ended 90 80\n",
       {UIGestureRecognizerStateEnded}, true, 3},
      {"without coalescing each event adds one point", false,
       "event 10.00\ntouch 1 began 10 10\n"
       "event 10.20\ntouch 1 moved 20 10\ncoalesced 1 10.1 15 10\ncoalesced 1 10.15 18 10\n"
       "event 10.30\ntouch 1 ended 30 10\n",
       {UIGestureRecognizerStateEnded}, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gesture_->finals.clear();
    gesture_->setCollectsCoalescedTouches(c.coalesce);
    play(c.text, 1);
    ASSERT_FALSE(steps_.empty());
    EXPECT_EQ(points().size(), c.pointsBeforeLast);
    step(steps_.size() - 1);
    im_run_loop_drain();
    EXPECT_EQ(gesture_->finals, c.finals);
    EXPECT_EQ(stroke(), nullptr);
    EXPECT_EQ(sk_state_undo(state_), c.committed);
    clock_->setNow(10.0);
  }
}

// The fields of one sample's point, read back from the engine's stroke.
TEST_F(StrokeGestureTest, SampleFieldsAndFlags) {
  const float s = static_cast<float>(UIScreen::mainScreen()->scale());
  struct Case {
    const char* name;
    bool forPencil;
    std::string began;  // the began line's keys
    float pressure, tiltX, tiltY;
    uint32_t flags;
  };
  const std::vector<Case> cases = {
      {"finger without force sensing", false, "force=0.3 maxforce=0", 1.0f, 0.5f, 0.0f, 0},
      {"finger with force", false, "force=0.25 maxforce=4", 0.25f, 0.5f, 0.0f, 0},
      {"stylus lying flat, not in pencil mode", false, "type=pencil altitude=0 maxforce=1 force=1", 1.0f, 0.5f,
       1.0f, 16},
      {"stylus in pencil mode, azimuth a quarter turn", true,
       "type=pencil azimuth=1.5707963267948966 altitude=0.7853981633974483 maxforce=1 force=0.5", 0.5f, 0.75f,
       0.5f, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A recognizer whose pencil mode was never assigned takes every type.
    if (c.forPencil)
      gesture_->setIsForPencil(true);
    else
      gesture_->setAllowedTouchTypes({UITouchTypeDirect, UITouchTypeIndirect, UITouchTypePencil});
    play("event 10.0\ntouch 1 began 12 34 " + c.began + "\n");
    const auto pts = points();
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_FLOAT_EQ(pts[0].pos_x, 12 * s);
    EXPECT_FLOAT_EQ(pts[0].pos_y, 34 * s);
    // The engine carries these fields to a few ten-thousandths.
    EXPECT_NEAR(pts[0].pressure, c.pressure, 5e-4);
    EXPECT_NEAR(pts[0].tilt_x, c.tiltX, 5e-4);
    EXPECT_NEAR(pts[0].tilt_y, c.tiltY, 5e-4);
    EXPECT_EQ(pts[0].flags, c.flags);
    EXPECT_EQ(gesture_->state(), c.forPencil ? UIGestureRecognizerStateBegan : UIGestureRecognizerStatePossible);
    play("event 10.05\ntouch 1 ended 12 34\n");
    EXPECT_EQ(stroke(), nullptr);
    clock_->setNow(10.0);
  }
  // Pencil mode takes stylus touches only, finger mode direct ones only.
  gesture_->setIsForPencil(true);
  EXPECT_EQ(gesture_->allowedTouchTypes(), std::vector<int>{UITouchTypePencil});
  gesture_->setIsForPencil(false);
  EXPECT_EQ(gesture_->allowedTouchTypes(), std::vector<int>{UITouchTypeDirect});
}

// Predicted samples follow the real ones with flag 8 and are replaced by
// the next event's samples.
TEST_F(StrokeGestureTest, PredictedSamplesAreFlaggedAndReplaced) {
  play("event 10.0\ntouch 1 began 10 10\npredicted 1 10.01 12 10\npredicted 1 10.02 14 10\n"
       "event 10.02\ntouch 1 moved 13 10\npredicted 1 10.03 16 10\n");
  const auto pts = points();
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[0].flags & 8, 0u);
  EXPECT_EQ(pts[1].flags & 8, 0u);
  EXPECT_EQ(pts[2].flags & 8, 8u);
  EXPECT_NEAR(pts[1].pos_x / pts[0].pos_x, 1.3, 1e-5);
}

// A stylus sample expecting force and altitude updates carries flags 2 and 4
// and its index; it and every later sample wait until the update corrects
// it, so the stroke every device receives already holds the final values.
TEST_F(StrokeGestureTest, EstimatedSamplesWaitForTheirUpdate) {
  gesture_->setIsForPencil(true);
  play("event 10.0\ntouch 1 began 10 10 type=pencil force=0.2 maxforce=1 altitude=0.5 expect=5 index=7\n"
       "event 10.02\ntouch 1 moved 20 10 force=0.4 maxforce=1\n");
  EXPECT_TRUE(points().empty());
  ASSERT_EQ(gesture_->heldPoints().size(), 2u);
  EXPECT_EQ(gesture_->heldPoints()[0].flags, 2u | 4u | 16u);
  EXPECT_EQ(gesture_->heldPoints()[0].estimation_index, 7u);

  // An update that leaves the altitude still estimated keeps both waiting.
  play("update 1 7 force=0.9 still=4\n");
  EXPECT_TRUE(points().empty());
  ASSERT_EQ(gesture_->heldPoints().size(), 2u);
  EXPECT_FLOAT_EQ(gesture_->heldPoints()[0].pressure, 0.9f);
  EXPECT_EQ(gesture_->heldPoints()[0].flags, 4u | 16u);

  play("update 1 7 altitude=1.5707963267948966 still=0\n");
  auto pts = points();
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_NEAR(pts[0].pressure, 0.9f, 5e-4);
  EXPECT_NEAR(pts[0].tilt_y, 0.0f, 5e-4);
  EXPECT_EQ(pts[0].flags, 16u);
  EXPECT_NEAR(pts[1].pressure, 0.4f, 5e-4);
  EXPECT_TRUE(gesture_->heldPoints().empty());

  // A sample still waiting at the end goes as it stands; its late update
  // finds no stroke and changes nothing.
  play("event 10.04\ntouch 1 moved 30 10 force=0.3 maxforce=1 expect=1 index=8\n");
  EXPECT_EQ(points().size(), 2u);
  play("event 10.06\ntouch 1 ended 40 10 force=0.5 maxforce=1\n");
  EXPECT_EQ(stroke(), nullptr);
  EXPECT_TRUE(gesture_->heldPoints().empty());
  play("update 1 8 force=1 still=0\n");
  EXPECT_EQ(stroke(), nullptr);
  EXPECT_TRUE(sk_state_undo(state_));
}

// Entry points called without an event collect no samples: the stroke is
// begun and ended without an empty move.
TEST_F(StrokeGestureTest, TouchCallsWithoutAnEvent) {
  play("event 10.0\ntouch 1 began 10 10\n");
  auto touch = gesture_->trackedTouch();
  ASSERT_TRUE(touch);
  gesture_->touchesMoved({touch}, nullptr);
  EXPECT_EQ(points().size(), 1u);
  gesture_->touchesEnded({touch}, nullptr);
  EXPECT_EQ(gesture_->state(), UIGestureRecognizerStateEnded);
  EXPECT_EQ(stroke(), nullptr);
  gesture_->reset();
  gesture_->touchesEnded({touch}, nullptr);  // nothing tracked: nothing happens
  EXPECT_EQ(gesture_->state(), UIGestureRecognizerStatePossible);
}

// The angle fields before they reach the engine, in single precision: the
// upright divisor sits one step below the float nearest to pi / 2, so an
// upright stylus comes out a hair below 0 rather than exactly 0.
TEST_F(StrokeGestureTest, AngleFieldsInSinglePrecision) {
  struct Case {
    double azimuth, altitude;
    float tiltX;
    float tiltYLow, tiltYHigh;
  };
  const Case cases[] = {
      {0, 1.5707963267948966, 0.5f, -1e-6f, -1e-8f},
      {0, 0, 0.5f, 1.0f, 1.0f},
      {3.141592653589793, 0, 1.0f, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    auto touch = std::make_shared<UITouch>();
    UITouch::Sample sample;
    sample.azimuth = c.azimuth;
    sample.altitude = c.altitude;
    touch->applySample(sample, false);
    const sk_point_t p = gesture_->pointForTouch(*touch, false);
    EXPECT_NEAR(p.tilt_x, c.tiltX, 1e-6) << c.azimuth;
    EXPECT_GE(p.tilt_y, c.tiltYLow) << c.altitude;
    EXPECT_LE(p.tilt_y, c.tiltYHigh) << c.altitude;
  }
}
