// Commits reach the GPU thread in whichever state it is: running, awake
// after work, lingering asleep for a while, or asleep for good.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/metal_execution.h"

namespace {

// Each buffer's completion is awaited by its handler alone (no wait that
// hands work over), after a pause that lands the commit in one of the GPU
// thread's states; its committer declared its work, as a brush's stamps,
// or did not (its pass does not say its work). Commits follow one
// another too (the GPU thread running). A commit that does not reach the
// GPU thread leaves its buffer queued for good.
TEST(GpuWake, CommitsReachTheGpuThreadAfterAnyPause) {
  const bool synchronous = MTLSynchronousExecution();
  MTLSetSynchronousExecution(false);
  const auto queue = std::make_shared<MTLCommandQueue>(nullptr);
  const std::chrono::microseconds pauses[] = {std::chrono::microseconds(0), std::chrono::microseconds(20),
                                              std::chrono::microseconds(60), std::chrono::microseconds(400),
                                              std::chrono::microseconds(3000)};
  std::mutex m;
  std::condition_variable cv;
  int done = 0, committed = 0;
  for (int round = 0; round < 3; ++round) {
    for (const auto pause : pauses) {
      // Declared work: none, small (a brush's stamps in a frame) or large
      // (a whole stroke's).
      for (const size_t declared : {size_t{0}, size_t{1}, size_t{1} << 20}) {
        SCOPED_TRACE(testing::Message() << "after " << pause.count() << " us, work declared " << declared);
        std::this_thread::sleep_for(pause);
        for (int burst = 0; burst < 2; ++burst) {
          auto cb = queue->commandBuffer();
          cb->setExpectedWork(declared);
          cb->beginEncoder(nullptr);
          cb->endEncoder(nullptr, [] {});
          cb->addCompletedHandler([&](MTLCommandBuffer&) {
            std::lock_guard<std::mutex> lock(m);
            ++done;
            cv.notify_all();
          });
          cb->commit();
          ++committed;
        }
        std::unique_lock<std::mutex> lock(m);
        // Only a guard against a buffer that never runs.
        const bool ran = cv.wait_for(lock, std::chrono::seconds(10), [&] { return done == committed; });
        ASSERT_TRUE(ran) << "a commit did not reach the GPU thread";
      }
    }
  }
  MTLWaitUntilIdle();
  MTLSetSynchronousExecution(synchronous);
}

}  // namespace
