// A subclassed recognizer that drives its own states, as a drawing
// gesture does: began from a timer, changed on moves, estimated updates
// after the stroke ended, reset after a final state; and an application
// subclass that sees every event first.
#include "platform/dispatch/NSTimer.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "tests/uikit/uikit_fixture.h"

namespace {
class StrokeLike : public UIGestureRecognizer {
 public:
  std::vector<std::string> log;
  std::shared_ptr<UITouch> tracked;
  std::shared_ptr<NSTimer> timer;

  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override {
    if (!tracked) {
      tracked = touches.front();
      std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
      timer = NSTimer::scheduledTimerWithTimeInterval(0.1, false, [weak](NSTimer&) {
        auto g = weak.lock();
        if (g && g->state() == UIGestureRecognizerStatePossible) g->setState(UIGestureRecognizerStateBegan);
      });
    }
    record("began", touches, event);
  }
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override {
    record("moved", touches, event);
    if (state() == UIGestureRecognizerStateBegan) setState(UIGestureRecognizerStateChanged);
  }
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override {
    record("ended", touches, event);
    setState(UIGestureRecognizerStateEnded);
  }
  void touchesEstimatedPropertiesUpdated(const UITouchSet& touches) override {
    log.push_back("update " + std::to_string(*touches.front()->estimationUpdateIndex()));
  }
  void reset() override {
    log.push_back(std::string("reset with state ") + UIGestureRecognizerStateName(state()));
    tracked.reset();
    if (timer) timer->invalidate();
    UIGestureRecognizer::reset();
  }
  void record(const char* what, const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    std::string line = std::string(what) + " " + UIGestureRecognizerStateName(state()) + " samples " +
                       std::to_string(event->coalescedTouchesForTouch(touches.front()).size());
    log.push_back(line);
  }
};

TEST_F(UIKitTest, SubclassDrivesItsOwnStatesAndHearsLateEstimates) {
  auto view = UIView::make(CGRectMake(0, 0, 400, 400));
  window_->addSubview(view);
  auto g = std::make_shared<StrokeLike>();
  view->addGestureRecognizer(g);
  UITouchInjector::Input down{1, UITouchPhaseBegan, UITouchInjector::sampleAt({10, 10}, now()), UITouchTypePencil, {}, {}};
  down.sample.estimationIndex = 11;
  down.sample.expectingUpdates = UITouchPropertyForce;
  injector_->send({down}, now());
  wait(0.15);  // the timer begins the gesture
  EXPECT_EQ(g->state(), UIGestureRecognizerStateBegan);
  UITouchInjector::Input move{1, UITouchPhaseMoved, UITouchInjector::sampleAt({20, 10}, now()), UITouchTypePencil, {}, {}};
  move.coalesced = {UITouchInjector::sampleAt({15, 10}, now())};
  injector_->send({move}, now());
  injector_->up(1, {20, 10}, now());
  UITouchInjector::Update update;
  update.finger = 1;
  update.estimationIndex = 11;
  update.force = 3;
  injector_->updateEstimatedProperties({update});
  EXPECT_EQ(g->log, (std::vector<std::string>{"began possible samples 1", "moved began samples 2",
                                              "ended changed samples 1", "reset with state ended", "update 11"}));
  EXPECT_EQ(g->state(), UIGestureRecognizerStatePossible);
}

class CountingApplication : public UIApplication {
 public:
  void sendEvent(const std::shared_ptr<UIEvent>& event) override {
    ++events;
    UIApplication::sendEvent(event);
  }
  int events = 0;
};

TEST_F(UIKitTest, AnApplicationSubclassSeesEveryEvent) {
  auto app = std::make_shared<CountingApplication>();
  UIApplication::setSharedApplication(app);
  injector_->down(1, {1, 1}, now());
  injector_->up(1, {1, 1}, now());
  EXPECT_EQ(app->events, 2);
}
}  // namespace
