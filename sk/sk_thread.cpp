#include "sk/sk_thread.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/base/im_assert.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"

namespace {
struct RunQueue {
  std::mutex lock;
  std::vector<sk_thread_job> jobs;
  bool wakes = false;        // queued jobs wake the main run loop
  bool wake_queued = false;  // a wake is on the main run loop and has not run
};

RunQueue& run_queue() {
  static RunQueue queue;
  return queue;
}
}  // namespace

bool sk_thread_is_main() { return im_is_main_thread(); }

namespace {
// Under the queue's lock: whether the caller is to wake the main run loop
// for the jobs queued (then a wake counts as queued).
bool take_wake(RunQueue& q) {
  const bool wake = q.wakes && !q.wake_queued && !q.jobs.empty();
  if (wake) q.wake_queued = true;
  return wake;
}

// Runs on the main run loop: what is queued by now, and what its jobs queue.
void run_woken() {
  RunQueue& q = run_queue();
  {
    std::lock_guard<std::mutex> guard(q.lock);
    q.wake_queued = false;  // a job queued from here on queues a wake of its own
  }
  sk_thread_run_flush();
}
}  // namespace

void sk_thread_run(sk_thread_job job) {
  RunQueue& q = run_queue();
  bool wake;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    q.jobs.push_back(std::move(job));
    wake = take_wake(q);
  }
  if (wake) dispatch_async(dispatch_get_main_queue(), run_woken);
}

void sk_thread_set_main_loop_wakes(bool on) {
  IM_ASSERT(sk_thread_is_main());
  RunQueue& q = run_queue();
  bool wake;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    q.wakes = on;
    wake = take_wake(q);  // for jobs queued before now
  }
  if (wake) dispatch_async(dispatch_get_main_queue(), run_woken);
}

void sk_thread_run_flush() {
  IM_ASSERT(sk_thread_is_main());
  RunQueue& q = run_queue();
  // Each round takes what is queued so far and runs it outside the lock;
  // jobs queued meanwhile (by other threads or by the jobs themselves) run
  // in the next round of this same flush. A job that flushes again runs only
  // what was queued after this round began, never the round's own jobs.
  for (;;) {
    std::vector<sk_thread_job> round;
    {
      std::lock_guard<std::mutex> guard(q.lock);
      round.swap(q.jobs);
    }
    if (round.empty()) return;
    for (sk_thread_job& job : round) {
      job();
      job = nullptr;  // destroyed outside the lock, so its captures may queue work
    }
  }
}

void sk_thread_set_name(const char* format, ...) {
  char name[128];
  va_list args;
  va_start(args, format);
  if (std::vsnprintf(name, sizeof name, format, args) < 0) name[0] = '\0';
  va_end(args);
  // Linux keeps at most 15 characters of a thread name.
  name[15] = '\0';
  pthread_setname_np(pthread_self(), name);
}
