// Command buffers: frames, the three-permit limit and the pool growth.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/base/im_log.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

using GpuCmdbuf = GpuTest;

TEST_F(GpuCmdbuf, BeginRaisesTheFrameAndLabelsTheCommandBuffer) {
  uint64_t frame = s_gpu.frame;
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("drawRect");
  EXPECT_EQ(s_gpu.frame, frame + 1);
  std::shared_ptr<MTLCommandBuffer> native = gpu_cmdbuf_get_native(cmds);
  EXPECT_EQ(native->label(), "drawRect");
  gpu_cmdbuf_debug_push(cmds, "composite tile %d, %d", 3, 4);
  gpu_cmdbuf_debug_push(cmds, "%s", std::string(300, 'x').c_str());
  gpu_cmdbuf_debug_pop(cmds);
  gpu_cmdbuf_debug_push_(cmds, "plain");
  ASSERT_EQ(native->debugGroups().size(), 3u);
  EXPECT_EQ(native->debugGroups()[0], "composite tile 3, 4");
  EXPECT_EQ(native->debugGroups()[1].size(), 127u);
  EXPECT_EQ(native->debugGroups()[2], "plain");
  gpu_cmdbuf_commit(cmds);
  gpu_cmdbuf_wait(cmds);
  EXPECT_EQ(native->status(), MTLCommandBufferStatusCompleted);
  gpu_destroy_cmdbuf(cmds);
  EXPECT_DEATH(gpu_cmdbuf_commit(cmds), assertion("obj->slot.id == res_id.id"));
}

TEST_F(GpuCmdbuf, FifthLiveCommandBufferGrowsThePoolToSevenOnce) {
  reset_layer();
  std::vector<gpu_cmdbuf> live;
  for (int i = 0; i < 4; ++i) {
    live.push_back(gpu_cmdbuf_begin("live"));
    gpu_cmdbuf_commit(live.back());  // completes at once: the permit comes back
  }
  testing::internal::CaptureStderr();
  live.push_back(gpu_cmdbuf_begin("fifth"));
  gpu_cmdbuf_commit(live.back());
  live.push_back(gpu_cmdbuf_begin("sixth"));
  gpu_cmdbuf_commit(live.back());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "resizing pool to 7\n");
  EXPECT_EQ(live[4].id & 0xffff, 6u);
  EXPECT_EQ(live[5].id & 0xffff, 5u);
  for (gpu_cmdbuf c : live) gpu_destroy_cmdbuf(c);
}

TEST_F(GpuCmdbuf, FourthBeginWaitsUntilACommandBufferCompletes) {
  MTLSetSynchronousExecution(false);
  MTLSetGPUGateClosed(true);
  for (int i = 0; i < 3; ++i) {
    gpu_cmdbuf c = gpu_cmdbuf_begin("held");
    gpu_cmdbuf_commit(c);
    gpu_destroy_cmdbuf(c);  // allowed right after commit
  }
  std::atomic<bool> opened{false};
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    opened = true;
    MTLSetGPUGateClosed(false);
  });
  gpu_cmdbuf fourth = gpu_cmdbuf_begin("fourth");
  EXPECT_TRUE(opened.load()) << "the fourth begin returned while three were in flight";
  opener.join();
  gpu_cmdbuf_commit(fourth);
  gpu_cmdbuf_wait(fourth);
  gpu_destroy_cmdbuf(fourth);
}

// A command buffer destroyed without commit gives its permit back.
TEST_F(GpuCmdbuf, DestroyingUncommittedCommandBuffersReturnsTheirPermits) {
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3; ++i) gpu_destroy_cmdbuf(gpu_cmdbuf_begin("abandoned"));
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dispatch_semaphore_wait(s_gpu.in_flight, DISPATCH_TIME_NOW), 0) << i;
  }
  EXPECT_NE(dispatch_semaphore_wait(s_gpu.in_flight, DISPATCH_TIME_NOW), 0);
  for (int i = 0; i < 3; ++i) dispatch_semaphore_signal(s_gpu.in_flight);
}

TEST_F(GpuCmdbuf, AFailedCommandBufferIsLoggedAndGivesItsPermitBack) {
  ImLogCapture log;
  MTLFailNextCommandBuffer("page fault");
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("failing");
  gpu_cmdbuf_commit(cmds);
  gpu_cmdbuf_wait(cmds);
  gpu_destroy_cmdbuf(cmds);
  EXPECT_TRUE(log.contains("GPU error! page fault"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dispatch_semaphore_wait(s_gpu.in_flight, DISPATCH_TIME_NOW), 0) << i;
  }
  for (int i = 0; i < 3; ++i) dispatch_semaphore_signal(s_gpu.in_flight);
}

TEST_F(GpuCmdbuf, PresentShowsTheDrawableWhenTheCommandBufferCompletes) {
  auto layer = std::make_shared<CAMetalLayer>();
  layer->setDrawableSize(8, 8);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("present");
  gpu_cmdbuf_present(cmds, layer->nextDrawable());
  EXPECT_EQ(layer->presentedCount(), 0u);
  gpu_cmdbuf_commit(cmds);
  gpu_cmdbuf_wait(cmds);
  EXPECT_EQ(layer->presentedCount(), 1u);
  gpu_destroy_cmdbuf(cmds);
}

}  // namespace
