/*
 * Puts process-wide state into a known condition before a picture test and takes it down again
 * afterwards. SetUp installs the clock and the application object before it fills the style table,
 * and applies the appearances last, once the colours are in. Derived fixtures call the base SetUp
 * before their own work and the base TearDown after their own cleanup.
 */
#pragma once
// Pictures of panels as a person sees them: the main thread on a virtual
// clock, a fresh application object and the application's dark theme.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "panels/IMStyle.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIApplication.h"
#include "util/UIColorAdditions.h"

class DarkThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    // One colour can serve several style keys, so 0x161616 goes under both the body and the
    // navigation bar background.
    const std::pair<uint32_t, std::vector<const char*>> theme[] = {
        {0xc30c2b, {kIMStyleAccent, kIMStyleSliderMin}},
        {0xffffff, {kIMStyleBtnAccentColor}},
        {0x2e5f86, {kIMStyleSelection}},
        {0x161616, {kIMStyleBodyBg, kIMStyleNavbarBg}},
        {0x3a3a3a, {kIMStyleBtnDefaultBg, kIMStyleSliderMax}},
        {0xf0f0f0, {kIMStyleSliderThumb}},
        {0xe0e0e0, {kIMStyleTextColor, kIMStyleBtnDefaultColor, kIMStyleNavbarTint, kIMStyleNavbarText}},
    };
    for (auto& [rgb, keys] : theme)
      for (const char* key : keys) IMStyle::setColor(color_from_rgb_hex(rgb), key);
    IMStyle::applyGlobalAppearances();
  }
  void TearDown() override {
    // Queued blocks run while the clock and the application object still exist; the lines below
    // take both away.
    im_run_loop_drain();
    im_device_reset_profile();
    UIApplication::setSharedApplication(nullptr);
    im_clock_set(nullptr);
  }
  std::shared_ptr<ImVirtualClock> clock_;
};
