#pragma once
// A window on a virtual clock, a fresh application object and a touch
// injector, for the view-toolkit tests.
#include <gtest/gtest.h>

#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIWindow.h"

class UIKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, 400, 400));
    window_->makeKeyAndVisible();
    injector_ = std::make_unique<UITouchInjector>(window_);
  }
  void TearDown() override {
    im_run_loop_drain();
    im_device_reset_profile();
    UIApplication::setSharedApplication(nullptr);
    im_clock_set(nullptr);
  }
  double now() const { return im_clock_now(); }
  // Moves the clock on, firing timers and queued blocks on the way.
  void wait(double seconds) { im_run_loop_run_for(seconds); }

  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<UIWindow> window_;
  std::unique_ptr<UITouchInjector> injector_;
};
