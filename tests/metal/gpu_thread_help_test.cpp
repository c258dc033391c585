// The GPU thread, woken while a waiting thread runs the work it was woken
// for, helps with that work's loops instead of going back to sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/metal_execution.h"
#include "platform/metal/metal_internal.h"
#include "tests/metal/rendezvous.h"

namespace {

using metal_test::Rendezvous;

// A buffer whose committer declared its work (a brush's stamps) runs on the
// thread that waits for it. Its pass runs a loop of three items with the
// pool's one worker; the waiting thread's item and the worker's each hold
// their thread until a third thread takes the last item, and a commit made
// meanwhile wakes the GPU thread, which finds the front of the queue taken.
// Only the GPU thread can take that item. A round whose buffer the GPU
// thread ran itself (it took the front before the waiting thread did)
// shows nothing and is run again.
TEST(GpuThreadHelp, WokenGpuThreadTakesItemsOfAWaitingThreadsLoop) {
  const bool synchronous = MTLSynchronousExecution();
  MTLSetSynchronousExecution(false);
  MTLSetWorkerCount(2);
  const std::shared_ptr<MTLCommandQueue> queue = std::make_shared<MTLCommandQueue>(nullptr);
  const std::thread::id waiter = std::this_thread::get_id();
  int shown = 0;
  for (int attempt = 0; attempt < 100 && shown < 3; ++attempt) {
    std::atomic<bool> onWaiter{false};
    std::atomic<size_t> late{0};
    std::atomic<int> runs{0};
    std::shared_ptr<MTLCommandBuffer> cb = queue->commandBuffer();
    cb->setExpectedWork(size_t{1} << 20);
    cb->beginEncoder(nullptr);
    cb->endEncoder(nullptr, [&] {
      onWaiter.store(std::this_thread::get_id() == waiter);
      Rendezvous together(onWaiter.load() ? 3 : 2);
      std::atomic<bool> woken{false};
      MTLParallelForWork(3, SIZE_MAX, [&](size_t) {
        runs.fetch_add(1);
        if (onWaiter.load() && std::this_thread::get_id() == waiter && !woken.exchange(true)) {
          std::shared_ptr<MTLCommandBuffer> next = queue->commandBuffer();
          next->setExpectedWork(1);
          next->commit();
        }
        if (!together.arrive()) late.fetch_add(1);
      });
    });
    cb->commit();
    MTLWaitUntilIdle();
    EXPECT_EQ(runs.load(), 3);
    if (!onWaiter.load()) continue;
    ++shown;
    EXPECT_EQ(late.load(), 0u) << "the GPU thread left the waiting thread's loop to the worker";
    if (late.load() != 0) break;
  }
  EXPECT_GT(shown, 0) << "the GPU thread took every buffer before the thread waiting for it";
  MTLSetWorkerCount(0);
  MTLSetSynchronousExecution(synchronous);
}

}  // namespace
