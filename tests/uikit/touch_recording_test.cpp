// Recorded touch files: parsing, errors, and playback through recognizers.
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UITouchRecording.h"
#include "tests/uikit/uikit_fixture.h"

namespace {
class SampleView : public UIView {
 public:
  using UIView::UIView;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override {
    for (auto& s : event->coalescedTouchesForTouch(touches.front())) xs.push_back(s->locationInView(nullptr).x);
    for (auto& s : event->predictedTouchesForTouch(touches.front())) predicted.push_back(s->locationInView(nullptr).x);
  }
  void touchesEstimatedPropertiesUpdated(const UITouchSet& touches) override {
    forces.push_back(touches.front()->force());
  }
  std::vector<double> xs, predicted, forces;
};

TEST_F(UIKitTest, RecordedTouchesPlayThroughTheWindow) {
  auto view = std::make_shared<SampleView>(CGRectMake(0, 0, 400, 400));
  window_->addSubview(view);
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->setCancelsTouchesInView(false);
  view->addGestureRecognizer(press);
  std::vector<UIGestureRecognizerState> states;
  press->addTarget(nullptr, [&](UIGestureRecognizer& g) { states.push_back(g.state()); });
  std::string error;
  auto rec = UITouchRecording::parse(
      "# a pencil stroke held long enough for a long press\n"
      "event 100.0\n"
      "touch 1 began 10 10 type=pencil force=0.5 maxforce=4 expect=1 index=3\n"
      "event 100.7\n"
      "touch 1 moved 13 10\n"
      "coalesced 1 100.65 11 10\n"
      "coalesced 1 100.68 12 10\n"
      "predicted 1 100.72 14 10\n"
      "event 100.8\n"
      "touch 1 ended 13 10\n"
      "update 1 3 force=2 still=0\n",
      &error);
  ASSERT_TRUE(rec) << error;
  EXPECT_EQ(rec->steps().size(), 4u);
  rec->play(*injector_);
  EXPECT_EQ(view->xs, (std::vector<double>{11, 12, 13}));
  EXPECT_EQ(view->predicted, (std::vector<double>{14}));
  EXPECT_EQ(view->forces, (std::vector<double>{2}));
  // The clock reached 100.5 between the events, so the press began.
  EXPECT_EQ(states, (std::vector<UIGestureRecognizerState>{UIGestureRecognizerStateBegan,
                                                           UIGestureRecognizerStateChanged,
                                                           UIGestureRecognizerStateEnded}));
}

TEST(TouchRecording, RejectsMalformedLinesWithTheirNumber) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"touch 1 began 1 1\n", "line 1: touch outside an event"},
      {"event 0\ntouch 1 hovered 1 1\n", "line 2: touch needs a finger, a phase and a position"},
      {"event 0\ntouch 1 began nan 1\n", "line 2: touch needs a finger, a phase and a position"},
      {"event 0\ntouch 1 began 1 1 colour=red\n", "line 2: bad touch option"},
      {"event 0\ntouch 1 began 1 1\ntouch 1 moved 2 2\n", "line 3: finger twice in one event"},
      {"event 0\ncoalesced 1 0 1 1\n", "line 2: sample before its finger's touch line"},
      {"event x\n", "line 1: event needs a time"},
      {"update 1 2 x=3\n", "line 1: bad update option"},
      {"jump 1\n", "line 1: unknown directive"},
      {"event 0\ntouch -1 began 1 1\n", "line 2: touch needs a finger, a phase and a position"},
  };
  for (auto& c : cases) {
    std::string error;
    EXPECT_FALSE(UITouchRecording::parse(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  EXPECT_FALSE(UITouchRecording::load("/nonexistent/touches.txt"));
}

TEST_F(UIKitTest, PlaybackIgnoresFingersThatAreNotDownOrAlreadyDown) {
  auto view = std::make_shared<SampleView>(CGRectMake(0, 0, 400, 400));
  window_->addSubview(view);
  auto rec = UITouchRecording::parse(
      "event 1\ntouch 2 moved 5 5\n"         // never went down
      "event 2\ntouch 1 began 5 5\n"
      "event 3\ntouch 1 began 6 6\n"         // already down
      "event 4\ntouch 1 moved 7 5\n"
      "event 5\ntouch 1 ended 7 5\n");
  ASSERT_TRUE(rec);
  rec->play(*injector_, false);
  EXPECT_EQ(view->xs, (std::vector<double>{7}));
  EXPECT_TRUE(window_->activeTouches().empty());
}
}  // namespace
