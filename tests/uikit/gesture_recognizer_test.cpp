// Scripted touch sequences through the recognizers' state machines.
#include <cmath>
#include <functional>
#include <string>

#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIPinchGestureRecognizer.h"
#include "platform/uikit/UIRotationGestureRecognizer.h"
#include "platform/uikit/UISwipeGestureRecognizer.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "tests/uikit/uikit_fixture.h"

namespace {
using Log = std::vector<std::string>;

// Logs every action ("began", "changed" …) and the state it was reset from ("reset:failed").
template <class G>
class Logged : public G {
 public:
  explicit Logged(std::shared_ptr<Log> log) : log_(std::move(log)) {
    G::addTarget(nullptr, [l = log_](UIGestureRecognizer& g) { l->push_back(UIGestureRecognizerStateName(g.state())); });
  }
  void reset() override {
    log_->push_back(std::string("reset:") + UIGestureRecognizerStateName(G::state()));
    G::reset();
  }

 private:
  std::shared_ptr<Log> log_;
};

template <class G>
std::shared_ptr<Logged<G>> attach(const std::shared_ptr<UIView>& view, const std::shared_ptr<Log>& log) {
  auto g = std::make_shared<Logged<G>>(log);
  view->addGestureRecognizer(g);
  return g;
}

class GestureTest : public UIKitTest {
 protected:
  void SetUp() override {
    UIKitTest::SetUp();
    view_ = UIView::make(CGRectMake(0, 0, 400, 400));
    window_->addSubview(view_);
  }
  // Two fingers down in one event.
  void twoDown(CGPoint a, CGPoint b) {
    UITouchInjector::Input i1{1, UITouchPhaseBegan, UITouchInjector::sampleAt(a, now()), UITouchTypeDirect, {}, {}};
    UITouchInjector::Input i2{2, UITouchPhaseBegan, UITouchInjector::sampleAt(b, now()), UITouchTypeDirect, {}, {}};
    injector_->send({i1, i2}, now());
  }
  void twoMove(CGPoint a, CGPoint b, UITouchPhase phase = UITouchPhaseMoved) {
    clock_->advance(0.02);
    UITouchInjector::Input i1{1, phase, UITouchInjector::sampleAt(a, now()), UITouchTypeDirect, {}, {}};
    UITouchInjector::Input i2{2, phase, UITouchInjector::sampleAt(b, now()), UITouchTypeDirect, {}, {}};
    injector_->send({i1, i2}, now());
  }
  void step(double dt) { clock_->advance(dt); }
  std::shared_ptr<UIView> view_;
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

struct SingleFingerCase {
  const char* name;
  std::function<std::shared_ptr<UIGestureRecognizer>(const std::shared_ptr<UIView>&, const std::shared_ptr<Log>&)> make;
  // Steps: 'd' down, 'm' move +x by the number, 'u' up, 'w' wait (run loop), 'c' cancel.
  std::vector<std::pair<char, double>> script;
  Log expected;
};

TEST_F(GestureTest, SingleFingerSequencesFollowThePlatformStates) {
  auto tap = [](auto& v, auto& l) { return attach<UITapGestureRecognizer>(v, l); };
  auto longPress = [](auto& v, auto& l) { return attach<UILongPressGestureRecognizer>(v, l); };
  auto pan = [](auto& v, auto& l) { return attach<UIPanGestureRecognizer>(v, l); };
  auto swipe = [](auto& v, auto& l) { return attach<UISwipeGestureRecognizer>(v, l); };
  std::vector<SingleFingerCase> cases = {
      {"tap", tap, {{'d', 0}, {'u', 0}}, {"ended", "reset:ended"}},
      {"tap moved too far", tap, {{'d', 0}, {'m', 30}, {'u', 0}}, {"reset:failed"}},
      {"long press", longPress, {{'d', 0}, {'w', 0.6}, {'m', 3}, {'u', 0}},
       {"began", "changed", "ended", "reset:ended"}},
      {"long press lifted early", longPress, {{'d', 0}, {'w', 0.2}, {'u', 0}}, {"reset:failed"}},
      {"long press moved early", longPress, {{'d', 0}, {'m', 20}}, {"reset:failed"}},
      {"long press cancelled", longPress, {{'d', 0}, {'w', 0.6}, {'c', 0}}, {"began", "cancelled", "reset:cancelled"}},
      {"pan", pan, {{'d', 0}, {'m', 5}, {'m', 20}, {'m', 20}, {'u', 0}},
       {"began", "changed", "ended", "reset:ended"}},
      {"pan too short", pan, {{'d', 0}, {'m', 5}, {'u', 0}}, {"reset:failed"}},
      {"pan cancelled", pan, {{'d', 0}, {'m', 30}, {'c', 0}}, {"began", "cancelled", "reset:cancelled"}},
      {"swipe right", swipe, {{'d', 0}, {'m', 30}, {'m', 30}}, {"ended", "reset:ended"}},
      {"swipe too slow", swipe, {{'d', 0}, {'w', 0.6}, {'m', 60}}, {"reset:failed"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = UIView::make(CGRectMake(0, 0, 400, 400));
    window_->addSubview(view);
    auto log = std::make_shared<Log>();
    auto g = c.make(view, log);
    CGPoint p{100, 100};
    for (auto [op, arg] : c.script) {
      step(0.02);
      switch (op) {
        case 'd': injector_->down(1, p, now()); break;
        case 'm': p.x += arg; injector_->move(1, p, now()); break;
        case 'u': injector_->up(1, p, now()); break;
        case 'c': injector_->cancel(1, now()); break;
        case 'w': wait(arg); break;
      }
    }
    if (injector_->touch(1) && injector_->touch(1)->phase() != UITouchPhaseEnded &&
        injector_->touch(1)->phase() != UITouchPhaseCancelled) {
      injector_->up(1, p, now());
    }
    wait(0.5);
    EXPECT_EQ(*log, c.expected);
    view->removeFromSuperview();
  }
}

TEST_F(GestureTest, DoubleTapRecognizesAndTheSingleTapWaitingForItFails) {
  auto doubleTap = attach<UITapGestureRecognizer>(view_, log_);
  doubleTap->setNumberOfTapsRequired(2);
  auto singleLog = std::make_shared<Log>();
  auto single = attach<UITapGestureRecognizer>(view_, singleLog);
  single->requireGestureRecognizerToFail(doubleTap);
  for (int i = 0; i < 2; ++i) {
    injector_->down(1, {50, 50}, now());
    step(0.05);
    injector_->up(1, {50, 50}, now());
    step(0.1);
  }
  EXPECT_EQ(injector_->touch(1)->tapCount(), 2u);
  wait(1);
  EXPECT_EQ(*log_, (Log{"ended", "reset:ended"}));
  EXPECT_EQ(*singleLog, (Log{"reset:failed"}));
}

TEST_F(GestureTest, SingleTapWaitingForADoubleTapRecognizesOnceTheDoubleTapTimesOut) {
  auto doubleTap = attach<UITapGestureRecognizer>(view_, log_);
  doubleTap->setNumberOfTapsRequired(2);
  auto singleLog = std::make_shared<Log>();
  auto single = attach<UITapGestureRecognizer>(view_, singleLog);
  single->requireGestureRecognizerToFail(doubleTap);
  injector_->down(1, {50, 50}, now());
  injector_->up(1, {50, 50}, now());
  EXPECT_TRUE(singleLog->empty());  // still waiting
  wait(0.4);
  EXPECT_EQ(*log_, (Log{"reset:failed"}));
  EXPECT_EQ(*singleLog, (Log{"ended", "reset:ended"}));
}

TEST_F(GestureTest, PinchScalesAndFailsATwoFingerTap) {
  auto pinch = attach<UIPinchGestureRecognizer>(view_, log_);
  std::vector<CGFloat> scales;
  pinch->addTarget(nullptr, [&](UIGestureRecognizer&) { scales.push_back(pinch->scale()); });
  auto tapLog = std::make_shared<Log>();
  auto tap = attach<UITapGestureRecognizer>(view_, tapLog);
  tap->setNumberOfTouchesRequired(2);
  twoDown({100, 100}, {200, 100});
  twoMove({90, 100}, {210, 100});    // distance 120: began
  twoMove({50, 100}, {250, 100});    // distance 200: changed
  twoMove({50, 100}, {250, 100}, UITouchPhaseEnded);
  wait(0.1);
  EXPECT_EQ(*log_, (Log{"began", "changed", "ended", "reset:ended"}));
  EXPECT_EQ(*tapLog, (Log{"reset:failed"}));
  ASSERT_EQ(scales.size(), 3u);
  EXPECT_DOUBLE_EQ(scales[0], 1.2);
  EXPECT_DOUBLE_EQ(scales[1], 2.0);
}

TEST_F(GestureTest, PinchScaleCanBeResetMidGesture) {
  auto pinch = attach<UIPinchGestureRecognizer>(view_, log_);
  twoDown({100, 100}, {200, 100});
  twoMove({50, 100}, {250, 100});  // 2.0
  pinch->setScale(1);
  twoMove({0, 100}, {300, 100});   // 300 / 200
  EXPECT_DOUBLE_EQ(pinch->scale(), 1.5);
}

TEST_F(GestureTest, RotationFollowsTheLineBetweenTwoFingers) {
  auto rotation = attach<UIRotationGestureRecognizer>(view_, log_);
  twoDown({100, 100}, {200, 100});
  twoMove({100, 100}, {200, 200});  // 45 degrees
  EXPECT_NEAR(rotation->rotation(), M_PI / 4, 1e-9);
  twoMove({100, 100}, {100, 200}, UITouchPhaseEnded);
  wait(0.1);
  EXPECT_EQ(*log_, (Log{"began", "ended", "reset:ended"}));
}

TEST_F(GestureTest, PanWaitsForASwipeToFail) {
  auto swipeLog = std::make_shared<Log>();
  auto pan = attach<UIPanGestureRecognizer>(view_, log_);
  auto swipe = attach<UISwipeGestureRecognizer>(view_, swipeLog);  // right
  pan->requireGestureRecognizerToFail(swipe);
  injector_->down(1, {200, 200}, now());
  step(0.02);
  injector_->move(1, {185, 200}, now());  // leftwards: the swipe fails, the pan may begin
  EXPECT_EQ(pan->state(), UIGestureRecognizerStateBegan);
  step(0.02);
  injector_->move(1, {170, 200}, now());
  EXPECT_EQ(pan->translationInView(view_).x, -30);
  injector_->up(1, {170, 200}, now());
  wait(0.1);
  EXPECT_EQ(*swipeLog, (Log{"reset:failed"}));
  EXPECT_EQ(*log_, (Log{"began", "changed", "ended", "reset:ended"}));
}

TEST_F(GestureTest, SwipeThatRecognizesFailsThePanWaitingForIt) {
  auto swipeLog = std::make_shared<Log>();
  auto pan = attach<UIPanGestureRecognizer>(view_, log_);
  auto swipe = attach<UISwipeGestureRecognizer>(view_, swipeLog);
  pan->requireGestureRecognizerToFail(swipe);
  injector_->down(1, {100, 200}, now());
  step(0.02);
  injector_->move(1, {130, 200}, now());  // pan would begin: waits
  EXPECT_EQ(pan->state(), UIGestureRecognizerStatePossible);
  step(0.02);
  injector_->move(1, {170, 200}, now());  // swipe recognized
  injector_->up(1, {170, 200}, now());
  wait(0.1);
  EXPECT_EQ(*swipeLog, (Log{"ended", "reset:ended"}));
  EXPECT_EQ(*log_, (Log{"reset:failed"}));
}

// Records what the view itself receives.
class TouchLogView : public UIView {
 public:
  using UIView::UIView;
  void touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { log.push_back("began"); }
  void touchesMoved(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { log.push_back("moved"); }
  void touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { log.push_back("ended"); }
  void touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { log.push_back("cancelled"); }
  Log log;
};

TEST_F(GestureTest, RecognizingCancelsTheTouchesInTheViewUnlessTurnedOff) {
  for (bool cancels : {true, false}) {
    SCOPED_TRACE(cancels);
    auto v = std::make_shared<TouchLogView>(CGRectMake(0, 0, 300, 300));
    window_->addSubview(v);
    auto pan = attach<UIPanGestureRecognizer>(v, log_);
    pan->setCancelsTouchesInView(cancels);
    injector_->down(1, {10, 10}, now());
    injector_->move(1, {40, 10}, now());
    injector_->move(1, {60, 10}, now());
    injector_->up(1, {60, 10}, now());
    EXPECT_EQ(v->log, cancels ? (Log{"began", "cancelled"}) : (Log{"began", "moved", "moved", "ended"}));
    v->removeFromSuperview();
  }
}

// A view that keeps an ancestor's recognizers from starting on its touches.
class RefusingView : public TouchLogView {
 public:
  using TouchLogView::TouchLogView;
  bool gestureRecognizerShouldBegin(UIGestureRecognizer&) override { return false; }
};

TEST_F(GestureTest, TheViewATouchWentDownInMayRefuseAnAncestorsRecognizer) {
  auto inner = std::make_shared<RefusingView>(CGRectMake(10, 10, 100, 100));
  view_->addSubview(inner);
  auto pan = attach<UIPanGestureRecognizer>(view_, log_);
  injector_->down(1, {50, 50}, now());
  injector_->move(1, {90, 50}, now());
  injector_->up(1, {90, 50}, now());
  auto began = [&] { return std::count(log_->begin(), log_->end(), "began"); };
  EXPECT_EQ(began(), 0);  // the pan failed
  EXPECT_EQ(inner->log, (Log{"began", "moved", "ended"}));
  // Outside the refusing view the same drag pans.
  injector_->down(1, {200, 200}, now());
  injector_->move(1, {240, 200}, now());
  injector_->up(1, {240, 200}, now());
  EXPECT_EQ(began(), 1);
}

class Delegate : public UIGestureRecognizerDelegate {
 public:
  bool begin = true, simultaneous = false, receive = true;
  bool gestureRecognizerShouldBegin(UIGestureRecognizer&) override { return begin; }
  bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, const std::shared_ptr<UITouch>&) override {
    return receive;
  }
  bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer&,
                                                                           UIGestureRecognizer&) override {
    return simultaneous;
  }
};

TEST_F(GestureTest, DelegateDecidesBeginningReceivingAndSimultaneity) {
  auto pinchLog = std::make_shared<Log>();
  auto pan = attach<UIPanGestureRecognizer>(view_, log_);
  auto pinch = attach<UIPinchGestureRecognizer>(view_, pinchLog);
  auto d = std::make_shared<Delegate>();
  pinch->setDelegate(d);

  // Without simultaneity the pan, beginning first, keeps the pinch out.
  twoDown({100, 100}, {200, 100});
  twoMove({50, 130}, {250, 130});
  twoMove({50, 130}, {250, 130}, UITouchPhaseEnded);
  wait(0.1);
  EXPECT_EQ(pinchLog->back(), "reset:failed");

  pinchLog->clear();
  d->simultaneous = true;
  twoDown({100, 100}, {200, 100});
  twoMove({50, 130}, {250, 130});
  EXPECT_EQ(pinch->state(), UIGestureRecognizerStateBegan);
  EXPECT_EQ(pan->state(), UIGestureRecognizerStateBegan);
  twoMove({50, 130}, {250, 130}, UITouchPhaseEnded);

  pinchLog->clear();
  d->begin = false;
  twoDown({100, 100}, {200, 100});
  twoMove({50, 130}, {250, 130}, UITouchPhaseEnded);
  wait(0.1);
  EXPECT_EQ(*pinchLog, (Log{"reset:failed"}));

  pinchLog->clear();
  d->receive = false;
  twoDown({100, 100}, {200, 100});
  EXPECT_EQ(pinch->numberOfTouches(), 0u);
  twoMove({50, 130}, {250, 130}, UITouchPhaseEnded);
}

TEST_F(GestureTest, AllowedTouchTypesFilterTouches) {
  auto pan = attach<UIPanGestureRecognizer>(view_, log_);
  pan->setAllowedTouchTypes({UITouchTypePencil});
  injector_->down(1, {10, 10}, now(), UITouchTypeDirect);
  EXPECT_EQ(pan->numberOfTouches(), 0u);
  injector_->up(1, {10, 10}, now());
  injector_->down(1, {10, 10}, now(), UITouchTypePencil);
  EXPECT_EQ(pan->numberOfTouches(), 1u);
  injector_->up(1, {10, 10}, now());
}
}  // namespace

namespace {
TEST_F(GestureTest, ScreenEdgePanStartsOnlyNearItsEdge) {
  auto edge = attach<UIScreenEdgePanGestureRecognizer>(view_, log_);
  edge->setEdges(UIRectEdgeLeft);
  for (double startX : {5.0, 100.0}) {
    injector_->down(1, {startX, 200}, now());
    step(0.02);
    injector_->move(1, {startX + 40, 200}, now());
    injector_->up(1, {startX + 40, 200}, now());
    wait(0.1);
  }
  EXPECT_EQ(*log_, (Log{"began", "ended", "reset:ended", "reset:failed"}));
}
}  // namespace
