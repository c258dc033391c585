#pragma once
// The stylus adapter on its own: a shown window holding a 320 x 240 view
// (touches are played into it from recorded text), the adapter reset to no
// family and no active input with the user defaults cleared, the toasts
// and pressure notifications it posts collected, and the simulated
// styluses a test switched on switched off again at the end (their kits
// idle, their callbacks delivered) so no kit thread outlives the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/IMStylus.h"
#include "canvas/SketchView.h"
#include "panels/IMDeckController.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/stylus/SimulatedStylus.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UITouchRecording.h"
#include "platform/uikit/UIWindow.h"

class StylusAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    NSUserDefaults::resetStandardUserDefaults();
    stylus_ = IMStylus::shared();
    reset();
    window_ = UIWindow::make();
    window_->makeKeyAndVisible();
    view_ = UIView::make(CGRectMake(0, 0, 320, 240));
    window_->addSubview(view_);
    injector_ = std::make_unique<UITouchInjector>(window_);
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(observer_, IMAppDesktopNotification, NSAny(), [this](const NSNotification& note) {
      EXPECT_TRUE(im_is_main_thread());
      const NSAny& o = note.object();
      toasts_.push_back(o.isString() ? o.string() : o["message"].stringValue());
    });
    center->addObserver(observer_, IMPressureEnabledNotification, NSAny(),
                        [this](const NSNotification&) {
                          EXPECT_TRUE(im_is_main_thread());
                          pressureNotes_.push_back("enabled");
                        });
    center->addObserver(observer_, IMPressureDisabledNotification, NSAny(),
                        [this](const NSNotification&) {
                          EXPECT_TRUE(im_is_main_thread());
                          pressureNotes_.push_back("disabled");
                        });
  }
  void TearDown() override {
    for (const auto& s : styluses_) s->switchOff();
    settle();
    NSNotificationCenter::defaultCenter()->removeObserver(observer_.get());
    reset();
    settle();
    injector_.reset();
    NSUserDefaults::resetStandardUserDefaults();
  }

  // No family chosen, no input active, the panel closed, settings back to
  // their defaults.
  void reset() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    for (const char* key : {"use_force_touch", "stylus-button-mode", "stylus-hand", "stylus-sensitivity-2",
                            "stylus-ignore-touches"})
      defaults->removeObjectForKey(key);
    defaults->setObject(NSAny("none"), "stylus");
    stylus_->defaultsChanged();
    stylus_->setState(IMStylusStateNone);
    stylus_->setIgnoreTouches(false);
    stylus_->setIgnoreGestures(false);
    stylus_->setSensitivity(100);
    NSAny scope = stylus_->uiScope();
    scope.setObject(NSAny("undo"), "buttonMode");
    scope.setObject(NSAny("right"), "handedness");
    stylus_->setBarButton(nullptr);
    if (stylus_->deck()) stylus_->deck()->dismissed()();
  }

  // A stylus of the family switched on, switched off again at the end.
  std::shared_ptr<SimulatedStylus> simulated(StylusFamily family, const std::string& name, float maxPressure = 1) {
    auto s = SimulatedStylus::make(family, name, maxPressure);
    styluses_.push_back(s);
    return s;
  }

  // Every kit has delivered what it posted and the main queue has run.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      JotKit::shared()->waitIdle();
      WacomKit::shared()->waitIdle();
      if (stylus_->pogo()) stylus_->pogo()->waitIdle();
      if (stylus_->jaja()) stylus_->jaja()->waitIdle();
      if (stylus_->sonarPen()) stylus_->sonarPen()->waitIdle();
      im_run_loop_drain();
    }
  }

  // Runs the main loop until the condition holds (kits call back on their
  // own threads); false after ten seconds.
  static bool waitFor(const std::function<bool()>& condition) { return im_run_loop_run_until(condition, 10); }

  void choose(const char* family) {
    NSUserDefaults::standardUserDefaults()->setObject(NSAny(family), "stylus");
    stylus_->defaultsChanged();
  }

  // The events of a recording, sent one by one into the window.
  std::vector<std::shared_ptr<UIEvent>> play(const std::string& text) {
    std::string error;
    const auto recording = UITouchRecording::parse(text, &error);
    EXPECT_TRUE(recording) << error;
    std::vector<std::shared_ptr<UIEvent>> events;
    if (recording)
      for (const auto& step : recording->steps())
        if (!step.inputs.empty()) events.push_back(injector_->send(step.inputs, step.time));
    return events;
  }

  std::shared_ptr<IMStylus> stylus_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UIView> view_;
  std::unique_ptr<UITouchInjector> injector_;
  std::shared_ptr<int> observer_ = std::make_shared<int>(0);
  std::vector<std::string> toasts_, pressureNotes_;
  std::vector<std::shared_ptr<SimulatedStylus>> styluses_;
};
