#pragma once
// The recording screens' surroundings: a fresh container and defaults, a
// virtual clock, a window whose root controller presents them (and the
// alerts they show), and a dark theme so that pictures of them look as a
// person would see them.
#include <gtest/gtest.h>

#include "panels/IMStyle.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/test_support.h"
#include "util/UIColorAdditions.h"

class LiveScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    ns_container_set_path(home_.path().string());
    NSUserDefaults::resetStandardUserDefaults();
    clock_ = std::make_shared<ImVirtualClock>(10.0);
    im_clock_set(clock_);
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    const std::pair<const char*, uint32_t> theme[] = {
        {kIMStyleAccent, 0x2f8fd8},      {kIMStyleBodyBg, 0x2b2b2e},       {kIMStyleBtnDefaultBg, 0x3a3a3e},
        {kIMStyleBtnDefaultColor, 0xe0e0e0}, {kIMStyleBtnAccentColor, 0xffffff}, {kIMStyleTextColor, 0xe0e0e0},
        {kIMStyleNavbarBg, 0x1e1e20},    {kIMStyleNavbarText, 0xf0f0f0},   {kIMStyleNavbarTint, 0x5fb0f0},
        {kIMStyleSelection, 0x2f8fd8}};
    for (const auto& [key, rgb] : theme) IMStyle::setColor(color_from_rgb_hex(rgb), key);
    window_ = UIWindow::make(CGRectMake(0, 0, 480, 360));
    window_->makeKeyAndVisible();
    root_ = UIViewController::make();
    window_->setRootViewController(root_);
  }
  void TearDown() override {
    root_->dismissViewControllerAnimated(false);
    im_run_loop_drain();
    UIApplication::setSharedApplication(nullptr);
    im_clock_set(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    ns_container_set_path("");
  }
  // Lets presentations and queued main-thread work run.
  static void settle() { im_run_loop_run_for(1); }
  // The alert on top of the presented screens, if any.
  std::shared_ptr<UIAlertController> topAlert() const {
    std::shared_ptr<UIViewController> c = root_;
    while (c->presentedViewController()) c = c->presentedViewController();
    return std::dynamic_pointer_cast<UIAlertController>(c);
  }

  inkmoor_test::TempDir home_;
  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UIViewController> root_;
};
