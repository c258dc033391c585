// The engine's Metal device: attaching it, its pipelines, the command
// buffer bracket and its completion, images and buffers.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/dispatch/run_loop.h"
#include "platform/metal/metal.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_image.h"
#include "sk/sk_render.h"
#include "sk/sk_state.h"
#include "sk/sk_thread.h"

namespace {

// Each test starts with a new state that has the default Metal device and one queue attached. The
// device object belongs to the state and is fetched only after attaching, so tests use it without
// releasing it, and it is gone once TearDown destroys the state.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = sk_state_create(1536, 2048);
    mtl = MTLCreateSystemDefaultDevice();
    queue = mtl->newCommandQueue();
    sk_device_set(s, mtl, queue);
    // The cast is unchecked. The tests need the concrete Metal type to look at its pipelines, open
    // command buffer and counters.
    d = static_cast<sk_device_metal*>(sk_state_get_device(s));
  }
  void TearDown() override {
    MTLWaitUntilIdle();
    sk_state_destroy(s);
  }

  // Runs `work` inside one update and waits for the GPU.
  template <class F>
  void update(F work) {
    // The work must not open an update of its own, because begin_updates asserts that no command
    // buffer is open.
    d->begin_updates();
    work();
    d->end_updates();
    MTLWaitUntilIdle();
  }

  // Runs `work` inside one update without waiting (inside a run).
  template <class F>
  void update_in_run(F work) {
    // Inside a run, ending an update can leave its command buffer uncommitted, so there may be
    // nothing on the GPU to wait for yet.
    d->begin_updates();
    work();
    d->end_updates();
  }

  sk_state_s* s = nullptr;
  std::shared_ptr<MTLDevice> mtl;
  std::shared_ptr<MTLCommandQueue> queue;
  sk_device_metal* d = nullptr;
};

TEST_F(DeviceTest, AttachingBuildsEveryPipelineOnceAndTheSameDeviceAgainChangesNothing) {
  int pipelines = 0;
  // Only slots that hold a pipeline count, so the total stays right if either table has empty
  // slots.
  for (const auto& p : d->pipe) pipelines += p != nullptr;
  for (const auto& p : d->pipe_comp) pipelines += p != nullptr;
  pipelines += d->pipe_stencil != nullptr;
  EXPECT_EQ(pipelines, 61);
  // Composite pipelines lie three to a row: row 5, column 2 is slot 17, and the label shows that
  // the right one was built there.
  EXPECT_EQ(d->pipe_comp[5 * 3 + 2]->label(), "composite 5 2");
  ASSERT_NE(d->supersample_tex, nullptr);
  EXPECT_EQ(d->supersample_tex->width(), 512u);
  EXPECT_EQ(d->stencil_tex->pixelFormat(), MTLPixelFormatStencil8);
  auto first = d->pipe[7];
  sk_device_set(s, mtl, queue);
  // The same pointer, not merely an equal pipeline, proves that nothing was rebuilt.
  EXPECT_EQ(d->pipe[7], first);
}

std::atomic<int> g_completions{0};
std::atomic<bool> g_on_main{false};

// The user pointer must stay valid until the completion has run. The thread answer is stored
// before the flag, so a test that sees the flag set reads an answer already written.
void on_done(void* user) {
  g_on_main = sk_thread_is_main();
  *static_cast<uint32_t*>(user) = 1;
  ++g_completions;
}

TEST_F(DeviceTest, TheFirstCommittedBufferIsFrameZeroAndItsCompletionRunsOnTheMainThread) {
  // The counter holds the index of the last finished frame, so before any frame it is one below
  // zero, wrapped around. The submitted counter is a count instead: after one buffer it reads 1
  // while this one reads 0.
  EXPECT_EQ(d->completed.load(), 0xFFFFFFFFu);
  uint32_t flag = 0;
  d->begin_updates();
  EXPECT_NE(d->commandBuffer, nullptr);
  d->end_updates(on_done, &flag);
  EXPECT_EQ(d->commandBuffer, nullptr);
  EXPECT_EQ(d->submitted, 1u);
  // The completion is delivered on this very thread, so the run loop has to turn for it to arrive.
  ASSERT_TRUE(im_run_loop_run_until([&] { return flag == 1; }, 10.0));
  EXPECT_TRUE(g_on_main);
  EXPECT_EQ(d->completed.load(), 0u);
  update([] {});
  EXPECT_EQ(d->completed.load(), 1u);
}

TEST_F(DeviceTest, ImagesNeedClearingUntilFilledOrCopiedInto) {
  sk_image_s* a = sk_device_image_create(d, sk_format_rgba8, 4, 2, false);
  sk_image_s* b = sk_device_image_create(d, sk_format_rgba8, 4, 2, false);
  EXPECT_TRUE(a->needs_clear);
  EXPECT_EQ(sk_image_get_width(a), 4u);
  EXPECT_EQ(sk_image_get_height(a), 2u);
  EXPECT_EQ(sk_image_get_format(a), uint32_t{sk_format_rgba8});
  // Both commands share one update, so the copy depends on the fill recorded just before it.
  update([&] {
    d->image_fill(a, 1.0f, 0.5f, 0.0f, 1.0f);
    d->image_copy(a, b);
  });
  EXPECT_FALSE(a->needs_clear);
  EXPECT_FALSE(b->needs_clear);
  // rgba8 bits read back as B, G, R, A, width * 4 bytes per row.
  uint8_t* bits = sk_image_get_bits(b);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(bits[i * 4 + 0], 0) << i;
    // Half intensity is 0.5 * 255 = 127.5, which is stored as 128.
    EXPECT_EQ(bits[i * 4 + 1], 128) << i;
    EXPECT_EQ(bits[i * 4 + 2], 255) << i;
    EXPECT_EQ(bits[i * 4 + 3], 255) << i;
  }
  delete[] bits;
  release(a);
  release(b);
}

// A rectangle copied or cleared changes those pixels only; a scissored
// pass draws inside its rectangle only.
TEST_F(DeviceTest, RectangleCopiesClearsAndScissorsStayInside) {
  sk_image_s* red = sk_device_image_create(d, sk_format_rgba16, 256, 256, false);
  sk_image_s* blue = sk_device_image_create(d, sk_format_rgba16, 256, 256, false);
  update([&] {
    d->image_fill(red, 1, 0, 0, 1);
    d->image_fill(blue, 0, 0, 1, 1);
    // The copy covers x 10 to 39 and y 20 to 59, the end being exclusive.
    d->image_copy_rect(red, blue, 10, 20, 30, 40);
    // Starting at 200, 250 with size 56 by 6, this reaches exactly the last column and row, 255.
    d->image_clear_rect(blue, 200, 250, 56, 6);
    // The load flag keeps the red already there; the checks outside the scissor rely on it.
    sk_render_s* r = sk_render_create(d, red, sk_render_flag_load);
    // The scissor admits x 100 to 107 and y 100 to 103, although the checker is asked to cover the
    // whole image.
    sk_render_set_scissor(r, 100, 100, 8, 4);
    sk_render_checker(r, 0, 0, 256, 256);
    sk_render_end(r);
    release(r);
  });
  struct Case {
    sk_image_s* image;
    uint32_t x, y;
    uint16_t want[4];
  };
  // The points sit in pairs across the edges: 39, 59 is the last copied pixel, while 40, 59 and
  // 39, 60 are the first ones beyond it.
  const Case cases[] = {
      {blue, 10, 20, {65535, 0, 0, 65535}},  {blue, 39, 59, {65535, 0, 0, 65535}},
      {blue, 40, 59, {0, 0, 65535, 65535}},  {blue, 39, 60, {0, 0, 65535, 65535}},
      {blue, 9, 20, {0, 0, 65535, 65535}},   {blue, 200, 250, {0, 0, 0, 0}},
      {blue, 255, 255, {0, 0, 0, 0}},        {blue, 199, 250, {0, 0, 65535, 65535}},
      {blue, 200, 249, {0, 0, 65535, 65535}}, {red, 99, 100, {65535, 0, 0, 65535}},
      {red, 108, 100, {65535, 0, 0, 65535}}, {red, 100, 104, {65535, 0, 0, 65535}},
  };
  for (const Case& c : cases) {
    uint8_t* bits = sk_image_get_bits(c.image);
    // Rows are packed without padding, four 16-bit values to a pixel, so pixel 10, 20 starts at
    // value (20 * 256 + 10) * 4 = 20520.
    const auto* px = reinterpret_cast<const uint16_t*>(bits) + (size_t{c.y} * 256 + c.x) * 4;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(px[k], c.want[k]) << c.x << ", " << c.y << " channel " << k;
    delete[] bits;
  }
  // Inside the scissor the checker replaced the red.
  uint8_t* bits = sk_image_get_bits(red);
  const auto* px = reinterpret_cast<const uint16_t*>(bits) + (size_t{101} * 256 + 103) * 4;
  // Red has no green at all, so equal and high red and green values can only come from the
  // checker.
  EXPECT_EQ(px[0], px[1]);
  EXPECT_GT(px[1], 40000);
  delete[] bits;
  release(red);
  release(blue);
}

// A save reads what every committed command buffer drew, even while the
// GPU still works on it.
TEST_F(DeviceTest, BitsAreReadAfterTheCommittedWork) {
  sk_image_s* tile = sk_device_image_create(d, sk_format_rgba16, 256, 256, false);
  // With the gate closed the fill is committed but cannot run, so the work is still outstanding
  // when the update ends.
  MTLSetGPUGateClosed(true);
  d->begin_updates();
  d->image_fill(tile, 0.0f, 0.0f, 1.0f, 1.0f);
  d->end_updates();
  MTLSetGPUGateClosed(false);
  uint8_t* bits = sk_image_get_bits(tile);
  const auto* px = reinterpret_cast<const uint16_t*>(bits);
  EXPECT_EQ(px[2], 65535);
  EXPECT_EQ(px[3], 65535);
  // This is the blue value of the last pixel, which shows that the whole fill had finished, not
  // just its start.
  EXPECT_EQ(px[256 * 256 * 4 - 2], 65535);
  delete[] bits;
  release(tile);
}

// Inside a run updates record into one command buffer, committed when the
// run ends or after a few hundred updates; a read-back between updates
// still sees every update recorded so far, and completions still come.
TEST_F(DeviceTest, ARunSharesCommandBuffersAndAReadSeesItsWork) {
  sk_image_s* tile = sk_device_image_create(d, sk_format_rgba16, 256, 256, false);
  uint32_t flag = 0;
  {
    // The run lasts as long as this object, so the block's end is what commits the last buffer.
    sk_device_run run(d);
    update_in_run([&] { d->image_fill(tile, 1.0f, 0.0f, 0.0f, 1.0f); });
    d->begin_updates();
    d->image_fill(tile, 0.0f, 0.0f, 1.0f, 1.0f);
    d->end_updates(on_done, &flag);
    EXPECT_NE(d->commandBuffer, nullptr);
    EXPECT_EQ(d->submitted, 0u);
    uint8_t* bits = sk_image_get_bits(tile);  // commits the run's buffer first
    const auto* px = reinterpret_cast<const uint16_t*>(bits);
    // No red is left, so the read saw the second fill and not only the first.
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[2], 65535);
    delete[] bits;
    EXPECT_EQ(d->submitted, 1u);
    EXPECT_TRUE(im_run_loop_run_until([&] { return flag == 1; }, 10.0));  // through the main queue
    for (int i = 0; i < 300; ++i) update_in_run([&] { d->image_fill(tile, 0.0f, 1.0f, 0.0f, 1.0f); });
    // The 300 updates fill one buffer and leave the rest in an open one, which becomes the third
    // submission when the run ends.
    EXPECT_EQ(d->submitted, 2u);  // after 256 updates
    EXPECT_NE(d->commandBuffer, nullptr);
  }
  EXPECT_EQ(d->commandBuffer, nullptr);
  EXPECT_EQ(d->submitted, 3u);
  d->begin_updates();  // outside a run: one buffer per update again
  d->end_updates();
  EXPECT_EQ(d->submitted, 4u);
  MTLWaitUntilIdle();
  release(tile);
}

TEST_F(DeviceTest, R16ImagesCarryTheirBitsAndAMipChain) {
  std::vector<uint16_t> bits(8 * 8);
  // The largest value is 63 * 1000 = 63000, which still fits in 16 bits, so every texel differs.
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint16_t>(i * 1000);
  sk_image_s* nib = sk_image_create_r16(d, 8, 8, bits.data());
  MTLWaitUntilIdle();
  EXPECT_FALSE(nib->needs_clear);
  // A side of 8 halves through 4 and 2 to 1, which makes four levels.
  EXPECT_EQ(gpu_texture_get_native(nib->tex)->mipmapLevelCount(), 4u);
  uint8_t* back = sk_image_get_bits(nib);
  EXPECT_EQ(0, memcmp(back, bits.data(), bits.size() * 2));
  delete[] back;
  release(nib);
}

TEST_F(DeviceTest, ADotIsDrawnIntoAWrappedEncoder) {
  sk_image_s* target = sk_device_image_create(d, sk_format_rgba8, 1280, 720, false);
  update([&] {
    MTLRenderPassDescriptor pass;
    pass.colorAttachments[0].texture = gpu_texture_get_native(target->tex);
    pass.colorAttachments[0].loadAction = MTLLoadActionClear;
    pass.colorAttachments[0].clearColor = MTLClearColor{0, 0, 0, 0};
    auto encoder = d->commandBuffer->renderCommandEncoderWithDescriptor(pass);
    // The render only wraps an encoder the test made, so the test ends the encoding itself.
    sk_render_s* render = sk_render_create_(d, encoder, 1280, 720);
    d->draw_dot(render, 100, 50, 10);
    encoder->endEncoding();
    release(render);
  });
  // The hand-built pass went around the image functions that drop this flag, and the read-back
  // asserts that it is not set.
  target->needs_clear = false;
  uint8_t* bits = sk_image_get_bits(target);
  auto alpha = [&](int x, int y) { return bits[(size_t(y) * 1280 + size_t(x)) * 4 + 3]; };
  EXPECT_EQ(alpha(100, 50), 255);
  // This pixel is 9 from the centre, inside the radius of 10. The one at 91, 41 is 9 away on both
  // axes, about 12.7 in all.
  EXPECT_EQ(alpha(100, 41), 255);
  EXPECT_EQ(alpha(91, 41), 0);  // a corner of the quad, outside the disc
  EXPECT_EQ(alpha(200, 200), 0);
  delete[] bits;
  release(target);
}

TEST_F(DeviceTest, BuffersAreSharedWithTheCpu) {
  sk_buffer_s* buffer = sk_device_buffer_create(d, 32768);
  EXPECT_EQ(sk_buffer_get_size(buffer), 32768u);
  EXPECT_EQ(buffer->frame, 0u);
  auto* f = static_cast<float*>(sk_buffer_contents(buffer));
  f[8191] = 2.5f;
  // Float 8191 starts at byte 32764, so these 4 bytes end exactly at the buffer's size; the 8
  // bytes tried below would run past it.
  sk_buffer_did_modify(buffer, 32764, 4);
  EXPECT_EQ(static_cast<float*>(gpu_buffer_get_native(buffer->buf)->contents())[8191], 2.5f);
  EXPECT_DEATH(sk_buffer_did_modify(buffer, 32764, 8), "base");
  release(buffer);
}

TEST(DeviceLifetime, AStateFreedWhileTheGpuWorksWaitsForItsCompletions) {
  // Each fill commits a command buffer whose completion writes into the
  // device; freeing the state at once must not leave that write behind.
  for (int round = 0; round < 20; ++round) {
    sk_state_s* s = sk_state_create(1536, 2048);
    auto mtl = MTLCreateSystemDefaultDevice();
    sk_device_set(s, mtl, mtl->newCommandQueue());
    sk::Color4 red(1, 0, 0, 1);
    s->builder.Clear();
    sk__state_run(s, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(s->builder, 0, &red).Union());
    // There is deliberately no wait before this, so the fill may still be running when the state
    // goes.
    sk_state_destroy(s);
  }
  MTLWaitUntilIdle();
}

// A death check runs its statement in a child process, so this process keeps its state: the failed
// calls below neither close the open update nor fill an image. The quoted text must appear in the
// child's error output.
TEST(DeviceDeath, MisuseIsAProgrammingError) {
  sk_state_s* s = sk_state_create(256, 256);
  auto mtl = MTLCreateSystemDefaultDevice();
  sk_device_set(s, mtl, mtl->newCommandQueue());
  sk_device_s* d = sk_state_get_device(s);
  sk_image_s* a = sk_device_image_create(d, sk_format_rgba16, 8, 8, false);
  sk_image_s* b = sk_device_image_create(d, sk_format_rgba8, 8, 8, false);
  EXPECT_DEATH(d->image_fill(a, 0, 0, 0, 1), "commandBuffer");
  d->begin_updates();
  EXPECT_DEATH(d->image_copy(a, b), "format");
  EXPECT_DEATH(d->begin_updates(), "!commandBuffer");
  d->end_updates();
  // No fill has run on this image in this process, so it still needs clearing.
  EXPECT_DEATH(sk_image_get_bits(a), "needs_clear");
  EXPECT_DEATH(sk_device_image_create(d, 4, 8, 8, false), "format <= sk_format_rgba16");
  EXPECT_DEATH(sk_device_set(s, MTLCreateSystemDefaultDevice(), nullptr), "queue");
  MTLWaitUntilIdle();
  release(a);
  release(b);
  sk_state_destroy(s);
}

}  // namespace
