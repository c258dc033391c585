#include "sk/sk_thread.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/base/im_assert.h"
#include "platform/base/im_thread.h"

namespace {
struct RunQueue {
  std::mutex lock;
  std::vector<sk_thread_job> jobs;
};

RunQueue& run_queue() {
  static RunQueue queue;
  return queue;
}
}  // namespace

bool sk_thread_is_main() { return im_is_main_thread(); }

void sk_thread_run(sk_thread_job job) {
  RunQueue& q = run_queue();
  std::lock_guard<std::mutex> guard(q.lock);
  q.jobs.push_back(std::move(job));
}

void sk_thread_run_flush() {
  IM_ASSERT(sk_thread_is_main());
  RunQueue& q = run_queue();
  std::unique_lock<std::mutex> guard(q.lock);
  // The length is read again at every step: jobs queued while the flush runs
  // (by other threads or by the jobs themselves) run in this same flush.
  for (size_t i = 0; i < q.jobs.size(); ++i) {
    sk_thread_job job = q.jobs[i];
    guard.unlock();
    job();
    job = nullptr;  // destroyed outside the lock, so its captures may queue work
    guard.lock();
  }
  q.jobs.clear();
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
