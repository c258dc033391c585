#pragma once
// Engine states linked over loopback, driven by one loop of updates, with
// the events each one raised. The host listens on a port the system chose,
// so test runs side by side never join each other's sessions.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/dispatch/NSTimer.h"
#include "platform/dispatch/run_loop.h"
#include "platform/metal/metal.h"
#include "sk/sk_client.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_history.h"
#include "sk/sk_net.h"
#include "sk/sk_state.h"
#include "sk/sk_thread.h"
#include "tests/support/test_support.h"

namespace sk_net_test {

// A screen's tick waits for a drawable while the GPU is a few frames behind;
// a headless loop does the same, so the software GPU's backlog (and the
// memory its queued work holds) cannot grow without bound on a loaded
// machine. The engine itself never waits.
inline void pace(sk_state_s* s, uint32_t frames = 3) {
  auto* d = static_cast<sk_device_metal*>(s->device);
  if (!d->draws() || d->submitted == 0) return;
  for (;;) {
    uint32_t done = d->completed.load();
    if (done != 0xFFFFFFFFu && d->submitted - 1 - done < frames) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

struct Peer {
  sk_state_s* s = nullptr;
  std::vector<sk_event_t> events;
  std::vector<float> progress;
  int count(sk_event_t e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

inline void on_event(void* user, sk_state_s*, sk_event_t e, uint32_t size, const void* payload) {
  auto* p = static_cast<Peer*>(user);
  p->events.push_back(e);
  if (e == sk_event_sync_progress && size == 4) p->progress.push_back(*static_cast<const float*>(payload));
}

class NetTest : public ::testing::Test {
 protected:
  void TearDown() override {
    MTLWaitUntilIdle();
    for (auto& p : peers_) sk_state_destroy(p->s);
  }

  Peer& add_peer(const char* name) {
    peers_.push_back(std::make_unique<Peer>());
    Peer& p = *peers_.back();
    p.s = sk_state_create(1536, 2048);
    p.s->user_name = name;
    auto mtl = MTLCreateSystemDefaultDevice();
    sk_device_set(p.s, mtl, mtl->newCommandQueue());
    sk_state_watch(p.s, on_event, &p);
    return p;
  }
  Peer& host() {
    Peer& p = add_peer("host");
    sk_state_net_host(p.s, 0);
    EXPECT_NE(p.s->net, nullptr);
    if (p.s->net) port_ = p.s->net->port;
    EXPECT_NE(port_, 0);
    return p;
  }
  // A device joining the host (or whoever listens on `port`).
  Peer& client(const char* name, uint16_t port = 0) {
    Peer& p = add_peer(name);
    sk_state_net_connect(p.s, "127.0.0.1", port ? port : port_);
    return p;
  }

  // Updates every state until `done` holds; false after `seconds`.
  bool pump(const std::function<bool()>& done, double seconds = 15) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      for (auto& p : peers_) {
        sk_state_update(p->s);
        pace(p->s);
      }
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void pump_for(double seconds) { pump([] { return false; }, seconds); }
  // The same through an app's loop: a timer of the main run loop updates
  // every state each `tick` seconds, and between ticks the loop runs the
  // work the net threads hand over as it is queued.
  bool pump_loop(double tick, const std::function<bool()>& done, double seconds = 60) {
    sk_thread_set_main_loop_wakes(true);
    auto timer = NSTimer::scheduledTimerWithTimeInterval(tick, true, [this](NSTimer&) {
      for (auto& p : peers_) {
        sk_state_update(p->s);
        pace(p->s);
      }
    });
    const bool held = im_run_loop_run_until(done, seconds);
    timer->invalidate();
    sk_thread_set_main_loop_wakes(false);
    return held;
  }

  // A client that finished joining and has its own participant.
  static bool joined(const Peer& p) {
    return p.count(sk_event_sync_end) == 1 && p.s->local_id != static_cast<sk_client_id_t>(-1) &&
           sk__state_find_client(p.s, p.s->local_id);
  }
  bool settled() {
    for (auto& p : peers_)
      if (!p->s->history->pending.empty()) return false;
    return true;
  }

  std::vector<std::unique_ptr<Peer>> peers_;
  uint16_t port_ = 0;  // the host's
};

}  // namespace sk_net_test
