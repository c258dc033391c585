#include "platform/base/im_clock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <typeinfo>

namespace {
double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

double ImRealClock::now() const { return steady_seconds(); }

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
// Set while the process clock is the real one: reading it then needs
// neither the lock nor the clock object (the run loop reads it every turn).
std::atomic<bool> g_real{true};

std::shared_ptr<ImClock> current_clock() {
  std::lock_guard<std::mutex> lock(g_clock_mutex);
  if (!g_clock) g_clock = std::make_shared<ImRealClock>();
  return g_clock;
}
}  // namespace

std::shared_ptr<ImClock> im_clock() { return current_clock(); }

double im_clock_now() {
  if (g_real.load(std::memory_order_acquire)) return steady_seconds();
  return current_clock()->now();
}

void im_clock_set(std::shared_ptr<ImClock> clock) {
  std::lock_guard<std::mutex> lock(g_clock_mutex);
  g_clock = clock ? std::move(clock) : std::make_shared<ImRealClock>();
  const ImClock& current = *g_clock;
  g_real.store(typeid(current) == typeid(ImRealClock), std::memory_order_release);
}
