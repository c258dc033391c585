// The canvas renderer: one draw for several changed-composite reports, the
// red clear where the engine draws nothing, no tick once it is gone, and a
// session whose networking outlives it.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "live/SkCanvasRender.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/metal/MTLTexture.h"
#include "platform/metal/metal.h"
#include "sk/sk_net.h"
#include "sk/sk_state.h"

namespace {

class SkCanvasRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
    state_ = sk_state_create(512, 512);
    view_ = std::make_shared<MTKView>(CGRectMake(0, 0, 640, 512), MTLCreateSystemDefaultDevice());
    view_->setColorPixelFormat(MTLPixelFormatBGRA8Unorm);
    view_->setAutoResizeDrawable(false);
    view_->setDrawableSize(640, 512);
  }
  void TearDown() override {
    render_.reset();
    MTLWaitUntilIdle();
    if (state_) sk_state_destroy(state_);
    im_run_loop_drain();
    im_clock_set(nullptr);
  }
  void attach() {
    render_ = SkCanvasRender::make(view_, state_);
    view_->setDelegate(render_);
    im_run_loop_drain();
  }
  uint64_t presented() const {
    MTLWaitUntilIdle();
    return view_->metalLayer()->presentedCount();
  }
  std::array<uint8_t, 4> pixel(size_t x, size_t y) const {
    MTLWaitUntilIdle();
    std::array<uint8_t, 4> bgra{};
    view_->metalLayer()->lastPresentedTexture()->getBytes(bgra.data(), 4, MTLRegionMake2D(x, y, 1, 1), 0);
    return bgra;
  }

  std::shared_ptr<ImVirtualClock> clock_;
  sk_state_s* state_ = nullptr;
  std::shared_ptr<MTKView> view_;
  std::shared_ptr<SkCanvasRender> render_;
};

TEST_F(SkCanvasRenderTest, SeveralDirtyReportsBetweenPassesGiveOneDraw) {
  attach();
  const uint64_t before = presented();
  const uint8_t rect[16] = {};
  sk_state_dispatch_event(state_, sk_event_history_changed, 0, nullptr);
  im_run_loop_drain();
  EXPECT_EQ(presented(), before);
  for (int i = 0; i < 3; ++i) sk_state_dispatch_event(state_, sk_event_canvas_dirty, sizeof rect, rect);
  im_run_loop_drain();
  EXPECT_EQ(presented(), before + 1);
}

TEST_F(SkCanvasRenderTest, WhereTheEngineDrawsNothingTheFrameIsRed) {
  attach();
  view_->draw();
  const std::array<uint8_t, 4> red = {0, 0, 255, 255};
  EXPECT_EQ(pixel(600, 10), red);   // beside the 512-pixel canvas
  EXPECT_NE(pixel(100, 100), red);  // the canvas itself
}

TEST_F(SkCanvasRenderTest, NoTickReachesTheStateOnceTheRendererIsGone) {
  attach();
  sk_state_destroy(state_);  // the renderer now holds the last reference
  state_ = nullptr;
  render_.reset();
  im_run_loop_run_for(1.0);  // a tick now would touch a freed state
}

TEST_F(SkCanvasRenderTest, TheSessionsNetworkingOutlivesTheRenderer) {
  sk_state_net_host(state_, 0);
  ASSERT_TRUE(state_->net);
  attach();
  render_.reset();
  EXPECT_TRUE(state_->net);
  EXPECT_EQ(state_->ref_count, 1u);
}

}  // namespace
