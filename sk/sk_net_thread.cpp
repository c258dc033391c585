// Kept threads for net loops (see sk_net_thread.h). The pool lives for the
// whole process and is never destroyed: kept threads wait on it to the end.
#include "sk/sk_net_thread.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/im_assert.h"

struct sk_net_thread::run {
  std::function<void()> loop;
  std::mutex mutex;
  std::condition_variable ended_cv;
  bool ended = false;
};

namespace {

// One thread of the pool and the loop handed to it.
struct worker {
  std::condition_variable cv;
  std::shared_ptr<sk_net_thread::run> next;  // under the pool's mutex
};

struct pool {
  std::mutex mutex;
  std::vector<worker*> idle;
};

pool& the_pool() {
  static pool* p = new pool();  // never destroyed: kept threads wait on it at exit
  return *p;
}

void finish(sk_net_thread::run& r) {
  r.loop = nullptr;  // its captures go before the loop counts as ended
  std::lock_guard<std::mutex> lock(r.mutex);
  r.ended = true;
  r.ended_cv.notify_all();
}

// Runs the loops handed over, one after another; ends once the pool holds
// as many waiting threads as it keeps.
void work(worker* w, std::shared_ptr<sk_net_thread::run> r) {
  pool& p = the_pool();
  for (;;) {
    r->loop();
    std::unique_lock<std::mutex> lock(p.mutex);
    const bool keep = p.idle.size() < sk_net_thread::kept_max;
    if (keep) p.idle.push_back(w);
    lock.unlock();
    finish(*r);  // after the thread is free again: a link started next takes it
    r = nullptr;
    if (!keep) break;
    lock.lock();
    w->cv.wait(lock, [w] { return w->next != nullptr; });
    r = std::move(w->next);
  }
  delete w;
}

}  // namespace

sk_net_thread::~sk_net_thread() { IM_ASSERT(!run_); }

void sk_net_thread::start(std::function<void()> loop) {
  IM_ASSERT(!run_ && loop);
  run_ = std::make_shared<run>();
  run_->loop = std::move(loop);
  pool& p = the_pool();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.idle.empty()) {
      worker* w = p.idle.back();
      p.idle.pop_back();
      w->next = run_;
      w->cv.notify_one();
      return;
    }
  }
  std::thread(work, new worker(), run_).detach();
}

void sk_net_thread::join() {
  IM_ASSERT(run_);
  {
    std::unique_lock<std::mutex> lock(run_->mutex);
    run_->ended_cv.wait(lock, [this] { return run_->ended; });
  }
  run_ = nullptr;
}

size_t sk_net_thread::kept() {
  pool& p = the_pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.idle.size();
}
