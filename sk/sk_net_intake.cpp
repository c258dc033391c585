// Frames in hand on a joining device's net thread (see sk_net_intake.h).
#include "sk/sk_net_intake.h"

#include "platform/base/im_assert.h"

// Keeps the frame counts of took and release under one mutex and wakes a main thread blocked in
// wait_for_handed; only the count of frames run is an atomic outside it.
void sk_net_intake::took(size_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  in_hand_ += frames;
}

void sk_net_intake::handed(size_t frames) { release(frames, true); }

void sk_net_intake::dropped(size_t frames) { release(frames, false); }

void sk_net_intake::release(size_t frames, bool handed) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // took must have counted these frames first: the unsigned count would wrap below zero.
    IM_ASSERT(frames <= in_hand_);
    in_hand_ -= frames;
    if (handed) handed_ += frames;
  }
  // Drops notify too, since in_hand_ reaching 0 also ends the wait.
  cv_.notify_all();
}

bool sk_net_intake::wait_for_handed(clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_ = true;
  cv_.wait_until(lock, deadline, [this] { return handed_ != seen_ || in_hand_ == 0; });
  waiting_ = false;
  if (handed_ == seen_) return false;
  // With handed_ 5 and seen_ 3, one true covers both frames.
  seen_ = handed_;
  return true;
}

size_t sk_net_intake::in_hand() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return in_hand_;
}

// Takes no lock: the release add pairs with the acquire load in caught_up.
void sk_net_intake::ran(size_t frames) { ran_.fetch_add(frames, std::memory_order_release); }

bool sk_net_intake::caught_up() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The main thread may run frames before the net thread counts them handed.
  return ran_.load(std::memory_order_acquire) >= handed_;
}

bool sk_net_intake::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_;
}
