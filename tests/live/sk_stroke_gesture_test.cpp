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
