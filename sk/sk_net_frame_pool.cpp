/*
 * Recycles byte-vector storage across threads through one mutex-guarded list: `give` and the
 * deleter made in `share` fill it, and both forms of `take` drain it, returning empty vectors that
 * keep their capacity.
 */
#include "sk/sk_net_frame_pool.h"

#include <utility>

std::vector<uint8_t> sk_net_frame_pool::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (spare_.empty()) return {};
  std::vector<uint8_t> frame = std::move(spare_.back());
  spare_.pop_back();
  frame.clear();
  return frame;
}

std::shared_ptr<const std::vector<uint8_t>> sk_net_frame_pool::share(std::vector<uint8_t> frame) {
  // Made here, not const: the deleter takes its storage.
  auto* bytes = new std::vector<uint8_t>(std::move(frame));
  // The captured pool reference keeps the mutex and list alive until `give` returns.
  return std::shared_ptr<const std::vector<uint8_t>>(bytes, [pool = shared_from_this(), bytes](const std::vector<uint8_t>*) {
    pool->give(std::move(*bytes));
    delete bytes;
  });
}

std::vector<uint8_t> sk_net_frame_pool::take(size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (spare_.empty()) return {};
  size_t best = 0;
  for (size_t i = 1; i < spare_.size(); ++i) {
    // With capacities 100, 400, 200 and `bytes` 150, `best` goes from 100 to 400, then 200.
    const size_t have = spare_[best].capacity(), other = spare_[i].capacity();
    // The smallest that holds `bytes`, or the largest when none does.
    if (have < bytes ? other > have : (other >= bytes && other < have)) best = i;
  }
  std::vector<uint8_t> frame = std::move(spare_[best]);
  // Order doesn't matter, so the last buffer fills the gap.
  spare_[best] = std::move(spare_.back());
  spare_.pop_back();
  frame.clear();
  return frame;
}

size_t sk_net_frame_pool::spare() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return spare_.size();
}

void sk_net_frame_pool::give(std::vector<uint8_t>&& frame) {
  // Capacity, not length, is the memory held; a refused vector stays with the caller.
  if (frame.capacity() == 0 || frame.capacity() > bytes_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (spare_.size() < buffers_) spare_.push_back(std::move(frame));
}
