#pragma once
// Queues, groups, semaphores and timers in the shape the engine expects of
// the platform's dispatch library, over one process-wide worker pool.
//
//   dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [] { ... });
//   dispatch_sync(dispatch_get_main_queue(), [] { ... });   // inline when already on main
//   auto g = dispatch_group_create();
//   dispatch_group_async(g, queue, block);
//   dispatch_group_wait(g, DISPATCH_TIME_FOREVER);
//
// The main queue is served by the main run loop (platform/dispatch/run_loop.h):
// the application runs it, tests drain it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

using dispatch_block_t = std::function<void()>;

class DispatchQueue;
class DispatchGroup;
class DispatchSemaphore;
using dispatch_queue_t = std::shared_ptr<DispatchQueue>;
using dispatch_group_t = std::shared_ptr<DispatchGroup>;
using dispatch_semaphore_t = std::shared_ptr<DispatchSemaphore>;

// Times are nanoseconds on the process clock (platform/base/im_clock.h).
using dispatch_time_t = uint64_t;
constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~0ull;
constexpr int64_t NSEC_PER_SEC = 1000000000ll;
constexpr int64_t NSEC_PER_MSEC = 1000000ll;
constexpr int64_t NSEC_PER_USEC = 1000ll;
dispatch_time_t dispatch_time(dispatch_time_t base, int64_t delta_ns);

// Global queue priorities.
constexpr long DISPATCH_QUEUE_PRIORITY_HIGH = 2;
constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;
constexpr long DISPATCH_QUEUE_PRIORITY_LOW = -2;
constexpr long DISPATCH_QUEUE_PRIORITY_BACKGROUND = -32768;

enum class DispatchQueueKind { Main, Global, Serial, Concurrent };

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
 public:
  virtual ~DispatchQueue() = default;
  virtual void async(dispatch_block_t block) = 0;
  virtual void sync(dispatch_block_t block) = 0;
  virtual DispatchQueueKind kind() const = 0;
  const std::string& label() const { return label_; }

 protected:
  explicit DispatchQueue(std::string label) : label_(std::move(label)) {}

 private:
  std::string label_;
};

dispatch_queue_t dispatch_get_main_queue();
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);
// A serial queue unless `concurrent` is set.
dispatch_queue_t dispatch_queue_create(const char* label, bool concurrent = false);
// The queue whose block the calling thread is running, or null.
dispatch_queue_t dispatch_get_current_queue();

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block);
// Runs the block on the queue and returns when it has run. On the main queue
// from the main thread, and on the queue the caller is already running on,
// the block runs inline.
void dispatch_sync(const dispatch_queue_t& queue, dispatch_block_t block);
// Queues the block on `queue` once the clock reaches `when`; the main run
// loop keeps the deadline.
void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block);
// Runs block(0) … block(iterations − 1), in parallel on concurrent queues,
// and returns when all have run.
void dispatch_apply(size_t iterations, const dispatch_queue_t& queue,
                    const std::function<void(size_t)>& block);

dispatch_group_t dispatch_group_create();
void dispatch_group_async(const dispatch_group_t& group, const dispatch_queue_t& queue,
                          dispatch_block_t block);
void dispatch_group_enter(const dispatch_group_t& group);
void dispatch_group_leave(const dispatch_group_t& group);
void dispatch_group_notify(const dispatch_group_t& group, const dispatch_queue_t& queue,
                           dispatch_block_t block);
// 0 once every block of the group has run; non-zero when `timeout` passed.
long dispatch_group_wait(const dispatch_group_t& group, dispatch_time_t timeout);

// Null when `value` is negative.
dispatch_semaphore_t dispatch_semaphore_create(long value);
// 0 when the semaphore was taken; non-zero when `timeout` passed.
long dispatch_semaphore_wait(const dispatch_semaphore_t& sem, dispatch_time_t timeout);
// Non-zero when a waiting thread was woken.
long dispatch_semaphore_signal(const dispatch_semaphore_t& sem);

using dispatch_once_t = std::once_flag;
void dispatch_once(dispatch_once_t* predicate, const dispatch_block_t& block);

#include "platform/dispatch/run_loop.h"
