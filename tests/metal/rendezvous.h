#pragma once
// Items of a parallel loop that each hold their thread until `count` of
// them run at once: they all finish only if that many threads take part.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace metal_test {

class Rendezvous {
 public:
  explicit Rendezvous(size_t count) : count_(count) {}
  // False when the others did not come within a generous while (a loop
  // that misses a thread would otherwise hang the test).
  bool arrive() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (++arrived_ == count_) cv_.notify_all();
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return arrived_ >= count_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  size_t count_, arrived_ = 0;
};

}  // namespace metal_test
