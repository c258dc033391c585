#pragma once
// A canvas on a small screen (160 x 120 points at scale 2: a 320 x 240
// canvas), its files in a fresh container, GPU work run at commit, and
// helpers to paint layers and read the presented frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brushes/Brush.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "platform/base/im_log.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/metal/MTLTexture.h"
#include "platform/metal/metal_execution.h"
#include "platform/uikit/UIDeviceProfile.h"
#include "raster/IMLayer.h"
#include "tests/support/test_support.h"
#include "util/device.h"

class SketchViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    ns_container_set_path(home_.path().string());
    NSUserDefaults::resetStandardUserDefaults();
    UIDeviceProfile profile = UIDeviceProfile::padMini();
    profile.screenSize = CGSizeMake(160, 120);
    profile.scale = 2;
    UIDeviceProfile::setCurrent(profile);
    device_reset();
    MTLSetSynchronousExecution(true);
    im_log_set_sink([this](std::string_view line) { log_.emplace_back(line); });
    SketchViewHost::recorderMarkDirty() = [this](CGRect r) { reported_.push_back(r); };
  }
  void TearDown() override {
    canvas_.reset();
    im_run_loop_drain();
    Brush::sharedSelect(nullptr);  // saves the last tool's settings while the container is ours
    SketchViewHost::recorderMarkDirty() = nullptr;
    im_log_set_sink(nullptr);
    MTLSetSynchronousExecution(false);
    MTLWaitUntilIdle();
    set_memory_overrides(0, 0, 0);
    UIDeviceProfile::reset();
    device_reset();
    NSUserDefaults::resetStandardUserDefaults();
    ns_container_set_path("");
  }

  // Paints the layer's rectangle in one premultiplied BGRA colour (0xAARRGGBB).
  static void paint(IMLayer& layer, CGRect rect, uint32_t argb) {
    std::vector<uint32_t> px(size_t(rect.size.width) * size_t(rect.size.height), argb);
    layer.setBits(px.data(), rect);
  }
  // Runs the run loop's turn: a canvas marked dirty draws its frame.
  static void turn() { im_run_loop_drain(); }
  uint64_t presented() const { return canvas_->metalLayer()->presentedCount(); }
  // The last presented pixel as 0xAARRGGBB.
  uint32_t presentedAt(uint32_t x, uint32_t y) const {
    auto texture = canvas_->metalLayer()->lastPresentedTexture();
    uint32_t px = 0;
    if (texture) texture->getBytes(&px, 4, MTLRegionMake2D(x, y, 1, 1), 0);
    return px;
  }
  bool logged(const std::string& text) const {
    for (const auto& line : log_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  inkmoor_test::TempDir home_;
  std::shared_ptr<SketchView> canvas_;
  std::vector<std::string> log_;
  std::vector<CGRect> reported_;  // regions the frames reported to the recorder
};
