#include "platform/stylus/StylusKitThread.h"

StylusKitThread::StylusKitThread(std::string name) : name_(std::move(name)), thread_([this] { loop(); }) {}

StylusKitThread::~StylusKitThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // A kit released by its own last callback cannot wait for itself.
  if (isCurrent())
    thread_.detach();
  else
    thread_.join();
}

void StylusKitThread::post(std::function<void()> callback) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(callback));
  }
  wake_.notify_one();
}

void StylusKitThread::waitIdle() {
  if (isCurrent()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void StylusKitThread::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) break;
    std::function<void()> callback = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    callback();
    callback = nullptr;
    lock.lock();
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
  idle_.notify_all();
}
