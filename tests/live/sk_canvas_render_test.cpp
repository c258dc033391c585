// The canvas renderer: one draw for several changed-composite reports, the
// red clear where the engine draws nothing, no tick once it is gone, and a
// session whose networking outlives it.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <memory>

#include "live/SkCanvasRender.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/metal/MTLTexture.h"
#include "platform/metal/metal.h"
#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/MTLRenderPass.h"
#include "sk/sk_client.h"
#include "sk/sk_msg.h"
#include "sk/sk_net.h"
#include "sk/sk_point.h"
#include "sk/sk_render.h"
#include "sk/sk_state.h"

namespace {

// Runs the canvas renderer on a real MTKView and engine state, and judges it by the frames that
// reach the view's Metal layer. attach() creates the renderer, makes it the view's delegate and
// drains the run loop, so that each test starts from a settled view. Tests then send engine
// events, draw directly or let the loop run, and read back the count or the pixels of what was
// presented. The state is reference counted and shared with the renderer, so several tests turn on
// who lets go of it first.
class SkCanvasRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
    state_ = sk_state_create(512, 512);
    // The drawable is 128 pixels wider than the 512-pixel canvas, which leaves a strip on the
    // right that the engine does not draw.
    view_ = std::make_shared<MTKView>(CGRectMake(0, 0, 640, 512), MTLCreateSystemDefaultDevice());
    view_->setColorPixelFormat(MTLPixelFormatBGRA8Unorm);
    view_->setAutoResizeDrawable(false);
    view_->setDrawableSize(640, 512);
  }
  void TearDown() override {
    // The renderer goes first and the GPU finishes its work before the test gives up its own
    // reference to the state.
    render_.reset();
    MTLWaitUntilIdle();
    // Null when a test has already given up its reference; destroying it again would release it
    // twice.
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
    // Frames are presented as command buffers finish, so the count is read only once the GPU is
    // idle.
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
  // A change of history alone must not cause a draw; this also shows that draining the loop adds
  // no frame of its own.
  sk_state_dispatch_event(state_, sk_event_history_changed, 0, nullptr);
  im_run_loop_drain();
  EXPECT_EQ(presented(), before);
  // All three reports are sent before the loop runs, so they must merge into a single draw.
  for (int i = 0; i < 3; ++i) sk_state_dispatch_event(state_, sk_event_canvas_dirty, sizeof rect, rect);
  im_run_loop_drain();
  EXPECT_EQ(presented(), before + 1);
}

TEST_F(SkCanvasRenderTest, WhereTheEngineDrawsNothingTheFrameIsRed) {
  attach();
  view_->draw();
  // The bytes are in BGRA order, so opaque red has its 255 in the third place.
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
  // The one reference left is the test's own: the renderer gave back its reference without
  // shutting down the networking.
  EXPECT_EQ(state_->ref_count, 1u);
}

TEST_F(SkCanvasRenderTest, AStrokeIsPresentedAsTheEngineRendersIt) {
  attach();
  sk_state_s* s = state_;
  s->builder.Clear();
  sk__state_run(s, sk::MessageData_canvasLayerAdd, sk::CreatecanvasLayerAdd(s->builder, 0, 3).Union());
  std::vector<sk_point_t> pts;
  for (int i = 0; i < 40; ++i) {
    sk_point_t p;
    sk_point_init(&p);
    // The stroke runs from (60, 100) to (450, 334), well inside the canvas. Point 10 falls on
    // (160, 160), the pixel looked at further down.
    p.pos_x = 60.0f + 10.0f * float(i);
    p.pos_y = 100.0f + 6.0f * float(i);
    p.time = i * 4.0 / 255;
    pts.push_back(p);
  }
  sk_client_s* me = sk_state_get_client(s);
  sk_client_stroke_begin(me);
  sk_client_stroke_move(me, uint32_t(pts.size()), pts.data());
  sk_client_stroke_end(me);
  im_run_loop_run_for(0.2);  // ticks, and the redraws they ask for
  MTLWaitUntilIdle();
  auto shown = view_->metalLayer()->lastPresentedTexture();
  ASSERT_TRUE(shown);

  // The same state drawn by hand into a BGRA texture over the same clear.
  auto layer = std::make_shared<CAMetalLayer>();
  // A separate layer with the same format, size and red clear as the view, so that the two frames
  // can be compared byte for byte.
  layer->setDevice(view_->device());
  layer->setPixelFormat(MTLPixelFormatBGRA8Unorm);
  layer->setDrawableSize(640, 512);
  auto drawable = layer->nextDrawable();
  auto queue = view_->device()->newCommandQueue();
  auto cmds = queue->commandBuffer();
  MTLRenderPassDescriptor pass;
  pass.colorAttachments[0].texture = drawable->texture();
  pass.colorAttachments[0].loadAction = MTLLoadActionClear;
  pass.colorAttachments[0].clearColor = MTLClearColorMake(1, 0, 0, 1);
  auto encoder = cmds->renderCommandEncoderWithDescriptor(pass);
  // Takes the canvas size, not the 640-pixel width of the drawable, so the strip beside the canvas
  // keeps the clear colour here too.
  sk_render_s* target = sk_render_create_(sk_state_get_device(s), encoder, 512, 512);
  sk_state_render(s, target);
  release(target);
  encoder->endEncoding();
  // Metal wants the present scheduled before the commit, and the wait that follows makes the
  // pixels ready to read.
  cmds->presentDrawable(drawable);
  cmds->commit();
  cmds->waitUntilCompleted();
  auto expected = layer->lastPresentedTexture();
  std::vector<uint8_t> a(640 * 512 * 4), b(a.size());
  shown->getBytes(a.data(), 640 * 4, MTLRegionMake2D(0, 0, 640, 512), 0);
  expected->getBytes(b.data(), 640 * 4, MTLRegionMake2D(0, 0, 640, 512), 0);
  EXPECT_TRUE(a == b);
  std::array<uint8_t, 4> onStroke{};
  // Four bytes per pixel and 640 pixels per row put (160, 160) at byte 410240.
  std::memcpy(onStroke.data(), &a[(size_t(160) * 640 + 160) * 4], 4);
  // Two frames that both lack the stroke would also be equal, so this makes sure that it is really
  // there.
  EXPECT_NE(onStroke, pixel(100, 400));  // the stroke differs from the bare canvas
  // The picture is written only when the variable names a folder, so an ordinary run leaves no
  // file behind.
  const char* keep = std::getenv("INKMOOR_KEEP_PICTURES");
  if (keep) view_->metalLayer()->saveLastPresentedPNG(std::string(keep) + "/live_canvas_stroke.png");
}

}  // namespace
