// A job on the worker pool gets every worker it may wake, and runs each
// item once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/metal_execution.h"
#include "platform/metal/metal_internal.h"
#include "tests/metal/rendezvous.h"

namespace {

using metal_test::Rendezvous;

TEST(ParallelWork, JobsGetEveryWorkerAndRunEachItemOnce) {
  struct Case {
    unsigned workers;
    size_t items;
    bool passes;  // side-by-side passes rather than a loop
  };
  const Case cases[] = {{2, 2, false}, {3, 3, false}, {5, 5, true}, {8, 8, false},
                        {8, 8, true},  {8, 40, false}, {4, 1000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.items << " items"
                                    << (c.passes ? ", passes" : ""));
    MTLSetWorkerCount(c.workers);
    for (int round = 0; round < 3; ++round) {
      Rendezvous all(c.workers);
      std::vector<std::atomic<int>> runs(c.items);
      std::atomic<size_t> late{0};
      auto item = [&](size_t i) {
        runs[i].fetch_add(1);
        if (i < c.workers && !all.arrive()) late.fetch_add(1);
      };
      if (c.passes) {
        MTLParallelPasses(c.items, SIZE_MAX, item);
      } else {
        MTLParallelForWork(c.items, SIZE_MAX, item);
      }
      EXPECT_EQ(late.load(), 0u);
      for (size_t i = 0; i < c.items; ++i) {
        EXPECT_EQ(runs[i].load(), 1) << "item " << i;
      }
    }
  }
  MTLSetWorkerCount(0);
}

// A caller that shares a job with one worker and finishes its own items
// first returns only once the worker's are done too: whether the worker's
// last item ends while the caller still waits awake, or long after.
TEST(ParallelWork, CallerReturnsOnlyWhenItsWorkersItemsAreDone) {
  MTLSetWorkerCount(2);
  const std::chrono::microseconds delays[] = {std::chrono::microseconds(0), std::chrono::microseconds(20),
                                              std::chrono::microseconds(2000)};
  for (std::chrono::microseconds delay : delays) {
    SCOPED_TRACE(testing::Message() << "worker's item takes " << delay.count() << " us");
    for (int round = 0; round < 20; ++round) {
      const std::thread::id caller = std::this_thread::get_id();
      std::atomic<bool> started{false};
      std::atomic<int> done{0};
      MTLParallelForWork(2, 64 * 1024, [&](size_t) {
        if (std::this_thread::get_id() != caller) {
          started.store(true);
          std::this_thread::sleep_for(delay);
        } else {
          // The caller's item ends once the worker has taken the other.
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          while (!started.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        }
        done.fetch_add(1);
      });
      EXPECT_EQ(done.load(), 2);
    }
  }
  MTLSetWorkerCount(0);
}

// Passes listed on demand are shared out by the work found when they were
// recorded: two small ones run in order on the executing thread (a loop
// inside one still gets a worker), two large ones run side by side.
TEST(ParallelWork, ListedPassesKeepTheirRecordedWork) {
  const bool synchronous = MTLSynchronousExecution();
  MTLSetSynchronousExecution(true);
  MTLSetWorkerCount(4);
  std::shared_ptr<MTLCommandBuffer> cb = std::make_shared<MTLCommandQueue>(nullptr)->commandBuffer();
  static const int kMemory[4] = {};  // what each pass writes
  Rendezvous loop(2), large(2);
  std::atomic<size_t> late{0};
  auto arrive = [&](Rendezvous& r) {
    if (!r.arrive()) late.fetch_add(1);
  };
  auto pass = [&](size_t work, int writes, std::function<void()> fn) {
    MTLPassAccess a;
    a.alone = false;
    a.work = work;
    a.subject = &kMemory[writes];
    a.describe = [](const void* subject) {
      MTLPassAccess listed;
      listed.alone = false;
      listed.writes.push_back(subject);
      return listed;
    };
    cb->beginEncoder(nullptr);
    cb->endEncoder(nullptr, std::move(fn), std::move(a));
  };
  pass(1024, 0, [&] { MTLParallelForWork(2, SIZE_MAX, [&](size_t) { arrive(loop); }); });
  pass(1024, 1, [] {});
  cb->beginEncoder(nullptr);
  cb->endEncoder(nullptr, [] {});  // runs alone: the passes after it are a stretch of their own
  pass(size_t{1} << 20, 2, [&] { arrive(large); });
  pass(size_t{1} << 20, 3, [&] { arrive(large); });
  cb->commit();
  EXPECT_EQ(cb->status(), MTLCommandBufferStatusCompleted);
  EXPECT_EQ(late.load(), 0u);
  MTLSetWorkerCount(0);
  MTLSetSynchronousExecution(synchronous);
}

}  // namespace
