// Command buffers: frames, the three-permit limit and the pool growth.
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/im_log.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

using GpuCmdbuf = GpuTest;

// Holding the native object by shared pointer keeps it usable after the handle has been destroyed
// at the end.
TEST_F(GpuCmdbuf, BeginRaisesTheFrameAndLabelsTheCommandBuffer) {
  uint64_t frame = s_gpu.frame;
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("drawRect");
  EXPECT_EQ(s_gpu.frame, frame + 1);
  std::shared_ptr<MTLCommandBuffer> native = gpu_cmdbuf_get_native(cmds);
  EXPECT_EQ(native->label(), "drawRect");
  gpu_cmdbuf_debug_push(cmds, "composite tile %d, %d", 3, 4);
  // A formatted name is cut to 128 bytes with its terminator, so the 300 characters leave a group
  // of 127.
  gpu_cmdbuf_debug_push(cmds, "%s", std::string(300, 'x').c_str());
  gpu_cmdbuf_debug_pop(cmds);
  gpu_cmdbuf_debug_push_(cmds, "plain");
  // The native list keeps groups that have been popped: three pushes and one pop still give three
  // entries.
  ASSERT_EQ(native->debugGroups().size(), 3u);
  EXPECT_EQ(native->debugGroups()[0], "composite tile 3, 4");
  EXPECT_EQ(native->debugGroups()[1].size(), 127u);
  EXPECT_EQ(native->debugGroups()[2], "plain");
  gpu_cmdbuf_commit(cmds);
  gpu_cmdbuf_wait(cmds);
  EXPECT_EQ(native->status(), MTLCommandBufferStatusCompleted);
  gpu_destroy_cmdbuf(cmds);
  // After the destroy the slot no longer carries this handle's id, so a stale handle stops the
  // program instead of reaching a later command buffer.
  EXPECT_DEATH(gpu_cmdbuf_commit(cmds), assertion("obj->slot.id == res_id.id"));
}

// Debug group names are written without vsnprintf where they can be: each
// must still be exactly what snprintf writes into the same 128 bytes.
TEST_F(GpuCmdbuf, DebugGroupNamesAreWhatSnprintfWrites) {
  const std::string a120(120, 'a'), b127(127, 'b'), c128(128, 'c'), d100(100, 'd');
  const std::vector<const char*> none{nullptr};
  struct Row {
    const char* what;
    std::function<void(gpu_cmdbuf)> push;
    std::function<void(char*)> expected;
  };
// Expands one argument list into both calls, so the layer and snprintf format the same input. The
// lambdas capture by reference, so the strings above must outlive the rows.
#define ROW(what, ...)                                                      \
  Row {                                                                     \
    what, [&](gpu_cmdbuf c) { gpu_cmdbuf_debug_push(c, __VA_ARGS__); },     \
        [&](char* out) { std::snprintf(out, 128, __VA_ARGS__); }            \
  }
  // The long rows sit around the limit of 127 characters. After 120 letters, -123456789 has room
  // for 7 characters and ends as -123456; after 127 letters both percent signs are dropped.
  const std::vector<Row> rows = {
      ROW("two numbers", "composite tile %d, %d", 3, 4),
      ROW("extreme numbers", "%d|%d|%d|%d", INT_MIN, INT_MAX, 0, -7),
      ROW("percent signs", "100%% of %s%%%d", "tile", 5),
      ROW("no conversion", "stage flush"),
      ROW("empty string", "[%s]", ""),
      ROW("cut inside a number", "%s%d", a120.c_str(), -123456789),
      ROW("exactly 127", "%s", b127.c_str()),
      ROW("one over", "%s", c128.c_str()),
      ROW("cut inside the format's text", "%s and then some more text", d100.c_str()),
      ROW("cut at a percent sign", "%s%%%%", b127.c_str()),
      ROW("float: left to vsnprintf", "smear %0.1f at %d", 2.25, 5),
      ROW("width: left to vsnprintf", "[%5d|%-4s]", 42, "ab"),
      ROW("unsigned: left to vsnprintf", "%u %zu %d", 7u, size_t(9), 3),
      ROW("null string: left to vsnprintf", "%s at %d", none[0], 1),
  };
#undef ROW
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("labels");
  const std::shared_ptr<MTLCommandBuffer> native = gpu_cmdbuf_get_native(cmds);
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].push(cmds);
    gpu_cmdbuf_debug_pop(cmds);
    char expected[128];
    rows[i].expected(expected);
    ASSERT_EQ(native->debugGroups().size(), i + 1);
    EXPECT_EQ(native->debugGroups()[i], expected) << rows[i].what;
  }
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
}

// Starts from a pool of 5 entries, of which slot 0 is not handed out. Four live handles fill it,
// and the fifth makes it grow by half, 5 + 2 = 7, which adds slots 5 and 6.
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
  // The low 16 bits are the slot. The added slots come out highest first, and the sixth handle
  // finds slot 5 free without another growth.
  EXPECT_EQ(live[4].id & 0xffff, 6u);
  EXPECT_EQ(live[5].id & 0xffff, 5u);
  for (gpu_cmdbuf c : live) gpu_destroy_cmdbuf(c);
}

// Holds three committed command buffers at the closed gate, so no permit is left. The fourth begin
// has to block on the semaphore until the other thread opens the gate.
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
    // The flag is set before the gate opens; the other way round, begin could return before the
    // flag was true.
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
  // Six begins share three permits, so this would hang on the fourth if a destroy kept its permit.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3; ++i) gpu_destroy_cmdbuf(gpu_cmdbuf_begin("abandoned"));
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dispatch_semaphore_wait(*s_gpu.in_flight, DISPATCH_TIME_NOW), 0) << i;
  }
  // A fourth poll must fail, which shows that no permit was returned twice.
  EXPECT_NE(dispatch_semaphore_wait(*s_gpu.in_flight, DISPATCH_TIME_NOW), 0);
  // Puts the polled permits back, as s_gpu outlives this test and a later begin may need them.
  for (int i = 0; i < 3; ++i) dispatch_semaphore_signal(*s_gpu.in_flight);
}

TEST_F(GpuCmdbuf, AFailedCommandBufferIsLoggedAndGivesItsPermitBack) {
  ImLogCapture log;
  MTLFailNextCommandBuffer("page fault");
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("failing");
  gpu_cmdbuf_commit(cmds);
  gpu_cmdbuf_wait(cmds);
  gpu_destroy_cmdbuf(cmds);
  EXPECT_TRUE(log.contains("GPU error! page fault"));
  // The failure path has to signal as well: with one permit lost, the third poll would time out.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dispatch_semaphore_wait(*s_gpu.in_flight, DISPATCH_TIME_NOW), 0) << i;
  }
  for (int i = 0; i < 3; ++i) dispatch_semaphore_signal(*s_gpu.in_flight);
}

// A set-up on a new device makes new permits; command buffers still in
// flight give theirs back to the semaphore they took them from.
TEST_F(GpuCmdbuf, CommandBuffersInFlightAcrossANewSetUpReturnTheirOwnPermits) {
  MTLSetSynchronousExecution(false);
  MTLSetGPUGateClosed(true);
  const dispatch_semaphore_t before = *s_gpu.in_flight;
  // Two permits are out when the layer is set up again. If their completions signalled the new
  // semaphore, it would hold 5 and the old one 1, instead of 3 in both.
  for (int i = 0; i < 2; ++i) {
    gpu_cmdbuf c = gpu_cmdbuf_begin("held");
    gpu_cmdbuf_commit(c);
    gpu_destroy_cmdbuf(c);
  }
  reset_layer();
  const dispatch_semaphore_t after = *s_gpu.in_flight;
  ASSERT_NE(after, before);
  MTLSetGPUGateClosed(false);
  MTLWaitUntilIdle();
  for (const dispatch_semaphore_t& permits : {before, after}) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dispatch_semaphore_wait(permits, DISPATCH_TIME_NOW), 0) << i;
    EXPECT_NE(dispatch_semaphore_wait(permits, DISPATCH_TIME_NOW), 0);
    for (int i = 0; i < 3; ++i) dispatch_semaphore_signal(permits);
  }
}

TEST_F(GpuCmdbuf, PresentShowsTheDrawableWhenTheCommandBufferCompletes) {
  auto layer = std::make_shared<CAMetalLayer>();
  layer->setDrawableSize(8, 8);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("present");
  gpu_cmdbuf_present(cmds, layer->nextDrawable());
  // Recording the present shows nothing yet; the count moves when the command buffer has run.
  EXPECT_EQ(layer->presentedCount(), 0u);
  gpu_cmdbuf_commit(cmds);
  gpu_cmdbuf_wait(cmds);
  EXPECT_EQ(layer->presentedCount(), 1u);
  gpu_destroy_cmdbuf(cmds);
}

}  // namespace
