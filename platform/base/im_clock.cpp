#include "platform/base/im_clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

double ImRealClock::now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct ImVirtualClock::State {
  std::atomic<double> now{0.0};
};

ImVirtualClock::ImVirtualClock(double start) : state_(std::make_shared<State>()) {
  state_->now.store(start);
}

double ImVirtualClock::now() const { return state_->now.load(); }

void ImVirtualClock::advance(double seconds) {
  double cur = state_->now.load();
  while (!state_->now.compare_exchange_weak(cur, cur + seconds)) {
  }
}

void ImVirtualClock::setNow(double seconds) { state_->now.store(seconds); }

namespace {
std::mutex g_clock_mutex;
std::shared_ptr<ImClock> g_clock;

std::shared_ptr<ImClock> current_clock() {
  std::lock_guard<std::mutex> lock(g_clock_mutex);
  if (!g_clock) g_clock = std::make_shared<ImRealClock>();
  return g_clock;
}
}  // namespace

std::shared_ptr<ImClock> im_clock() { return current_clock(); }

double im_clock_now() { return current_clock()->now(); }

void im_clock_set(std::shared_ptr<ImClock> clock) {
  std::lock_guard<std::mutex> lock(g_clock_mutex);
  g_clock = clock ? std::move(clock) : std::make_shared<ImRealClock>();
}
