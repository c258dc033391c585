#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/im_thread.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/dispatch/dispatch.h"

namespace {

TEST(OperationQueue, WidthOneNeverRunsTwoAtOnceUnderLoad) {
  auto queue = std::make_shared<NSOperationQueue>();
  queue->setMaxConcurrentOperationCount(1);
  std::atomic<int> inside{0}, max_inside{0}, done{0};
  // Load the pool with other work at the same time.
  auto group = dispatch_group_create();
  for (int i = 0; i < 64; ++i)
    dispatch_group_async(group, dispatch_get_global_queue(0, 0),
                         [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
  for (int i = 0; i < 300; ++i) {
    queue->addOperationWithBlock([&] {
      int now = ++inside;
      int seen = max_inside.load();
      while (now > seen && !max_inside.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::yield();
      --inside;
      ++done;
    });
  }
  queue->waitUntilAllOperationsAreFinished();
  dispatch_group_wait(group, DISPATCH_TIME_FOREVER);
  EXPECT_EQ(done.load(), 300);
  EXPECT_EQ(max_inside.load(), 1);
  EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(OperationQueue, CancellingPendingOperationsRunsNoneOfThem) {
  auto queue = std::make_shared<NSOperationQueue>();
  queue->setMaxConcurrentOperationCount(1);
  queue->setSuspended(true);
  std::atomic<int> ran{0};
  std::vector<std::shared_ptr<NSOperation>> ops;
  for (int i = 0; i < 10; ++i) {
    auto op = NSBlockOperation::blockOperationWithBlock([&] { ran++; });
    ops.push_back(op);
    queue->addOperation(op);
  }
  queue->cancelAllOperations();
  queue->setSuspended(false);
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran.load(), 0);
  for (auto& op : ops) {
    EXPECT_TRUE(op->isCancelled());
    EXPECT_TRUE(op->isFinished());
  }
}

TEST(OperationQueue, RunningOperationSeesItsOwnCancellation) {
  auto queue = std::make_shared<NSOperationQueue>();
  std::atomic<bool> started{false}, saw_cancel{false};
  auto op = NSBlockOperation::blockOperationWithBlock([&] {
    started = true;
    while (!NSOperation::current()->isCancelled()) std::this_thread::yield();
    saw_cancel = true;
  });
  queue->addOperation(op);
  while (!started) std::this_thread::yield();
  queue->cancelAllOperations();
  op->waitUntilFinished();
  EXPECT_TRUE(saw_cancel.load());
}

// The main thread waits for a queue whose operations need the main queue
// for a moment each (as GPU work does): the wait runs those requests, and
// only them; what was queued on the main queue before stays queued, in
// order. Before, this wait never returned.
TEST(OperationQueue, MainThreadWaitServesTheOperationsMainQueueRequestsOnly) {
  ASSERT_TRUE(im_is_main_thread());
  im_run_loop_drain();
  auto queue = std::make_shared<NSOperationQueue>();
  queue->setMaxConcurrentOperationCount(1);
  std::vector<std::string> order;
  dispatch_async(dispatch_get_main_queue(), [&] { order.push_back("earlier"); });
  std::atomic<int> on_main{0};
  for (int i = 0; i < 3; ++i) {
    queue->addOperationWithBlock([&, i] {
      for (int k = 0; k < 4; ++k)
        dispatch_sync(dispatch_get_main_queue(), [&] { on_main += im_is_main_thread() ? 1 : 0; });
      dispatch_async(dispatch_get_main_queue(), [&, i] { order.push_back("done " + std::to_string(i)); });
    });
  }
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(on_main.load(), 12);
  EXPECT_EQ(queue->operationCount(), 0u);
  EXPECT_TRUE(order.empty());
  // The requests already served do not run a second time.
  im_run_loop_drain();
  EXPECT_EQ(on_main.load(), 12);
  EXPECT_EQ(order, (std::vector<std::string>{"earlier", "done 0", "done 1", "done 2"}));
}

// What a group's block captured is gone before anybody waiting for the
// group goes on: the waiter may drop its own hold next and count on being
// the last (a canvas's textures must go on the main thread). Each capture's
// destructor looks whether the group already reads as done.
struct Witness {
  Witness(std::function<bool()> f, std::atomic<int>* e, std::atomic<int>* g) : finished(std::move(f)), early(e), gone(g) {}
  Witness(const Witness&) = delete;
  std::function<bool()> finished;
  std::atomic<int>* early;
  std::atomic<int>* gone;
  ~Witness() {
    if (finished()) ++*early;
    ++*gone;
  }
};

TEST(OperationQueue, GroupWorkLetsGoOfItsCapturesBeforeTheGroupReadsAsDone) {
  std::atomic<int> early{0}, gone{0};
  auto group = dispatch_group_create();
  for (int i = 0; i < 8; ++i) {
    auto witness = std::make_shared<Witness>([group] { return dispatch_group_wait(group, DISPATCH_TIME_NOW) == 0; },
                                             &early, &gone);
    dispatch_group_async(group, dispatch_get_global_queue(0, 0), [witness = std::move(witness)] {});
  }
  dispatch_group_wait(group, DISPATCH_TIME_FOREVER);
  while (gone.load() < 8) std::this_thread::yield();
  EXPECT_EQ(early.load(), 0);
}

}  // namespace
