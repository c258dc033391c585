// Delivery of touches to views and controls; samples, predictions and
// estimated-value updates.
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UISwitch.h"
#include "tests/uikit/uikit_fixture.h"

namespace {
using Log = std::vector<std::string>;

class RecordingView : public UIView {
 public:
  using UIView::UIView;
  void touchesBegan(const UITouchSet& t, const std::shared_ptr<UIEvent>& e) override { record("began", t, e); }
  void touchesMoved(const UITouchSet& t, const std::shared_ptr<UIEvent>& e) override { record("moved", t, e); }
  void touchesEnded(const UITouchSet& t, const std::shared_ptr<UIEvent>& e) override { record("ended", t, e); }
  void touchesCancelled(const UITouchSet& t, const std::shared_ptr<UIEvent>& e) override { record("cancelled", t, e); }
  void touchesEstimatedPropertiesUpdated(const UITouchSet& touches) override {
    for (auto& t : touches) {
      log.push_back("update index " + std::to_string(*t->estimationUpdateIndex()) + " force " +
                    std::to_string(t->force()) + " still " + std::to_string(t->estimatedPropertiesExpectingUpdates()));
    }
  }
  void record(const std::string& what, const UITouchSet& touches, const std::shared_ptr<UIEvent>& e) {
    std::string line = what + " " + std::to_string(touches.size());
    if (e && what == "moved") {
      for (auto& s : e->coalescedTouchesForTouch(touches.front())) {
        line += " c" + std::to_string(static_cast<int>(s->locationInView(nullptr).x));
      }
      for (auto& s : e->predictedTouchesForTouch(touches.front())) {
        line += " p" + std::to_string(static_cast<int>(s->locationInView(nullptr).x));
      }
    }
    log.push_back(line);
  }
  Log log;
};

TEST_F(UIKitTest, HiddenOrDisabledViewsNeverReceiveTouches) {
  auto under = std::make_shared<RecordingView>(CGRectMake(0, 0, 100, 100));
  auto top = std::make_shared<RecordingView>(CGRectMake(0, 0, 100, 100));
  window_->addSubview(under);
  window_->addSubview(top);
  for (int round = 0; round < 2; ++round) {
    if (round == 0) top->setHidden(true);
    else {
      top->setHidden(false);
      top->setUserInteractionEnabled(false);
    }
    injector_->down(1, {50, 50}, now());
    injector_->move(1, {60, 50}, now());
    injector_->up(1, {60, 50}, now());
  }
  EXPECT_TRUE(top->log.empty());
  EXPECT_EQ(under->log, (Log{"began 1", "moved 1 c60", "ended 1", "began 1", "moved 1 c60", "ended 1"}));
}

TEST_F(UIKitTest, ViewsWithoutMultipleTouchGetOnlyTheFirstFinger) {
  auto v = std::make_shared<RecordingView>(CGRectMake(0, 0, 100, 100));
  window_->addSubview(v);
  injector_->down(1, {10, 10}, now());
  injector_->down(2, {20, 20}, now());
  injector_->up(2, {20, 20}, now());
  injector_->up(1, {10, 10}, now());
  EXPECT_EQ(v->log, (Log{"began 1", "ended 1"}));
  v->log.clear();
  v->setMultipleTouchEnabled(true);
  injector_->down(1, {10, 10}, now());
  injector_->down(2, {20, 20}, now());
  injector_->up(2, {20, 20}, now());
  injector_->up(1, {10, 10}, now());
  EXPECT_EQ(v->log, (Log{"began 1", "began 1", "ended 1", "ended 1"}));
}

TEST_F(UIKitTest, AnExclusiveTouchViewKeepsOtherViewsOut) {
  auto left = std::make_shared<RecordingView>(CGRectMake(0, 0, 100, 100));
  auto right = std::make_shared<RecordingView>(CGRectMake(100, 0, 100, 100));
  window_->addSubview(left);
  window_->addSubview(right);
  left->setExclusiveTouch(true);
  injector_->down(1, {10, 10}, now());
  injector_->down(2, {150, 10}, now());  // kept out while the exclusive view is touched
  injector_->up(2, {150, 10}, now());
  injector_->up(1, {10, 10}, now());
  injector_->down(2, {150, 10}, now());  // now free
  injector_->down(1, {10, 10}, now());   // the exclusive view is kept out in turn
  injector_->up(1, {10, 10}, now());
  injector_->up(2, {150, 10}, now());
  EXPECT_EQ(left->log, (Log{"began 1", "ended 1"}));
  EXPECT_EQ(right->log, (Log{"began 1", "ended 1"}));
}

TEST_F(UIKitTest, CoalescedPredictedAndEstimatedSamplesArriveInOrder) {
  auto v = std::make_shared<RecordingView>(CGRectMake(0, 0, 300, 300));
  window_->addSubview(v);
  UITouchInjector::Input down{1, UITouchPhaseBegan, UITouchInjector::sampleAt({10, 10}, now()), UITouchTypePencil, {}, {}};
  down.sample.force = 0.5;
  down.sample.maximumForce = 4;
  down.sample.expectingUpdates = UITouchPropertyForce;
  down.sample.estimationIndex = 7;
  injector_->send({down}, now());
  UITouchInjector::Input move{1, UITouchPhaseMoved, UITouchInjector::sampleAt({40, 10}, now() + 0.03), UITouchTypePencil, {}, {}};
  move.coalesced = {UITouchInjector::sampleAt({20, 10}, now() + 0.01), UITouchInjector::sampleAt({30, 10}, now() + 0.02)};
  move.predicted = {UITouchInjector::sampleAt({50, 10}, now() + 0.04)};
  injector_->send({move}, now() + 0.03);
  injector_->up(1, {40, 10}, now() + 0.04);
  // The force of the first sample arrives after lift-off.
  UITouchInjector::Update update;
  update.finger = 1;
  update.estimationIndex = 7;
  update.force = 2.5;
  injector_->updateEstimatedProperties({update});
  EXPECT_EQ(v->log, (Log{"began 1", "moved 1 c20 c30 c40 p50", "ended 1", "update index 7 force 2.500000 still 0"}));
  auto t = injector_->touch(1);
  EXPECT_EQ(t->type(), UITouchTypePencil);
  EXPECT_DOUBLE_EQ(t->force(), 0.0);  // the live touch keeps its own last sample (lift-off)
}

TEST_F(UIKitTest, ButtonSendsTouchUpInsideOrOutsideByWhereTheTouchEnds) {
  auto button = UIButton::buttonWithType(UIButtonTypeSystem);
  button->setFrame(CGRectMake(100, 100, 80, 40));
  button->setTitle("Go", UIControlStateNormal);
  window_->addSubview(button);
  Log log;
  auto record = [&](const char* name) {
    return [&log, name](UIControl&, const std::shared_ptr<UIEvent>&) { log.push_back(name); };
  };
  button->addTarget(nullptr, record("down"), UIControlEventTouchDown);
  button->addTarget(nullptr, record("exit"), UIControlEventTouchDragExit);
  button->addTarget(nullptr, record("enter"), UIControlEventTouchDragEnter);
  button->addTarget(nullptr, record("inside"), UIControlEventTouchUpInside);
  button->addTarget(nullptr, record("outside"), UIControlEventTouchUpOutside);
  button->addTarget(nullptr, record("cancel"), UIControlEventTouchCancel);

  injector_->down(1, {120, 120}, now());
  EXPECT_TRUE(button->isHighlighted());
  EXPECT_TRUE(button->isTracking());
  injector_->move(1, {300, 300}, now());
  EXPECT_FALSE(button->isHighlighted());
  injector_->up(1, {300, 300}, now());
  EXPECT_EQ(log, (Log{"down", "exit", "outside"}));

  log.clear();
  injector_->down(1, {120, 120}, now());
  injector_->move(1, {300, 300}, now());
  injector_->move(1, {130, 130}, now());
  injector_->up(1, {130, 130}, now());
  EXPECT_EQ(log, (Log{"down", "exit", "enter", "inside"}));

  log.clear();
  injector_->down(1, {120, 120}, now());
  injector_->cancel(1, now());
  EXPECT_EQ(log, (Log{"down", "cancel"}));
  EXPECT_FALSE(button->isTracking());

  log.clear();
  button->setEnabled(false);
  injector_->down(1, {120, 120}, now());
  injector_->up(1, {120, 120}, now());
  EXPECT_TRUE(log.empty());
}

TEST_F(UIKitTest, ButtonTitlesFallBackOnTheNormalState) {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setTitle("Normal", UIControlStateNormal);
  button->setTitle("Pressed", UIControlStateHighlighted);
  EXPECT_EQ(button->titleForState(UIControlStateSelected), "Normal");
  button->setHighlighted(true);
  EXPECT_EQ(button->currentTitle(), "Pressed");
  EXPECT_EQ(button->titleLabel()->text(), "Pressed");
  button->setHighlighted(false);
  EXPECT_EQ(button->titleLabel()->text(), "Normal");
}

TEST_F(UIKitTest, ControlTargetsAreHeldWeakly) {
  auto control = std::make_shared<UIControl>(CGRectMake(0, 0, 10, 10));
  int calls = 0;
  auto target = std::make_shared<int>(0);
  control->addTarget(target, [&](UIControl&, const std::shared_ptr<UIEvent>&) { ++calls; }, UIControlEventValueChanged);
  control->sendActionsForControlEvents(UIControlEventValueChanged);
  target.reset();
  control->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(calls, 1);
}

TEST_F(UIKitTest, SliderDragsItsThumbAndClampsValues) {
  auto slider = UISlider::make(CGRectMake(0, 0, 228, 34));
  window_->addSubview(slider);
  std::vector<float> values;
  slider->addTarget(nullptr, [&](UIControl& c, const std::shared_ptr<UIEvent>&) {
    values.push_back(static_cast<UISlider&>(c).value());
  }, UIControlEventValueChanged);
  // Travel is 228 − 28 = 200 points; the thumb centre sits at 14 + 200·value.
  injector_->down(1, {14, 17}, now());
  injector_->move(1, {114, 17}, now());
  injector_->move(1, {400, 17}, now());
  injector_->up(1, {400, 17}, now());
  EXPECT_EQ(values, (std::vector<float>{0.5f, 1.0f}));
  slider->setValue(7);
  EXPECT_FLOAT_EQ(slider->value(), 1);
  slider->setMinimumValue(2);
  EXPECT_FLOAT_EQ(slider->value(), 2);
  // A touch away from the thumb does not move it.
  slider->setMinimumValue(0);
  slider->setValue(0);
  values.clear();
  injector_->down(1, {200, 17}, now());
  injector_->move(1, {210, 17}, now());
  injector_->up(1, {210, 17}, now());
  EXPECT_TRUE(values.empty());
}

TEST_F(UIKitTest, SwitchFlipsOnATap) {
  auto sw = UISwitch::make(CGRectMake(10, 10, 0, 0));
  window_->addSubview(sw);
  int changes = 0;
  sw->addTarget(nullptr, [&](UIControl&, const std::shared_ptr<UIEvent>&) { ++changes; }, UIControlEventValueChanged);
  injector_->down(1, {20, 20}, now());
  injector_->up(1, {20, 20}, now());
  EXPECT_TRUE(sw->isOn());
  injector_->down(1, {20, 20}, now());
  injector_->up(1, {200, 200}, now());
  EXPECT_TRUE(sw->isOn());
  EXPECT_EQ(changes, 1);
}
}  // namespace
