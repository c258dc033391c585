#pragma once
// A themed window on a device profile, its own home folder and bundle, and
// scripted touches, for the colour panel and its widgets.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colorlayers/ColorHelpers.h"
#include "community/IMNetwork.h"
#include "panels/IMStyle.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_log.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/test_support.h"
#include "util/UIColorAdditions.h"
#include "platform/foundation/im_device.h"

namespace color_panel_test {

class ColorPanelFixture : public ::testing::Test {
 protected:
  void SetUp() override { setUpProfile(im_device_pad_mini()); }

  void setUpProfile(const ImDeviceProfile& profile) {
    im_set_main_thread();
    std::filesystem::create_directories(dir_ / "home" / "Library" / "Caches");
    std::filesystem::create_directories(dir_ / "bundle");
    home_.emplace("INKMOOR_HOME", (dir_ / "home").string());
    ns_container_set_path((dir_ / "home").string());  // the container is resolved once a process
    NSBundle::setMainBundlePath((dir_ / "bundle").string());
    NSUserDefaults::resetStandardUserDefaults();
    IMNetwork::clearMemory();
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
    im_device_set_profile(profile);
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    UIView::setAnimationsCompleteImmediately(true);
    IMStyle::setColor(color_from_rgb_hex(0x202020), kIMStyleBodyBg);
    IMStyle::setColor(color_from_rgb_hex(0xe0e0e0), kIMStyleTextColor);
    IMStyle::setColor(color_from_rgb_hex(0xe0e0e0), kIMStyleBtnDefaultColor);
    IMStyle::setColor(color_from_rgb_hex(0x3a3a3a), kIMStyleBtnDefaultBg);
    window_ = UIWindow::make();
    window_->makeKeyAndVisible();
    in_ = std::make_unique<UITouchInjector>(window_);
    im_log_set_sink([this](std::string_view line) { logs_ += std::string(line) + "\n"; });
  }

  void TearDown() override {
    im_log_set_sink(nullptr);
    im_run_loop_drain();
    window_->setRootViewController(nullptr);
    in_.reset();
    window_.reset();
    UIView::setAnimationsCompleteImmediately(false);
    im_device_reset_profile();
    UIApplication::setSharedApplication(nullptr);
    im_clock_set(nullptr);
    IMNetwork::clearMemory();
    NSBundle::setMainBundlePath("");
    NSUserDefaults::resetStandardUserDefaults();
    home_.reset();
    ns_container_set_path("");
  }

  void bundleFile(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / "bundle" / name) << text;
    IMNetwork::clearMemory();
  }

  // A finger from `from` to `to` in `steps` moves, in window points.
  void drag(CGPoint from, CGPoint to, int steps = 4) {
    double t = clock_->now();
    in_->down(1, from, t += 0.01);
    for (int i = 1; i <= steps; ++i)
      in_->move(1, CGPointMake(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps), t += 0.01);
    in_->up(1, to, t += 0.01);
  }
  void tap(CGPoint p) { drag(p, p, 0); }
  // A point of a view in window coordinates.
  static CGPoint at(const std::shared_ptr<UIView>& view, CGPoint p) { return view->convertPointToView(p, nullptr); }

  static uint32_t rgb(const std::shared_ptr<UIColor>& c) { return color_packed_rgb(*c); }
  static CGFloat alphaOf(const std::shared_ptr<UIColor>& c) {
    CGFloat r = 0, g = 0, b = 0, a = 0;
    c->getRed(&r, &g, &b, &a);
    return a;
  }

  inkmoor_test::TempDir dir_;
  std::optional<inkmoor_test::ScopedEnv> home_;
  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<UIWindow> window_;
  std::unique_ptr<UITouchInjector> in_;
  std::string logs_;
};

}  // namespace color_panel_test
