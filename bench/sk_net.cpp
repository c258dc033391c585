// Live sessions over loopback: commands per second from a host to a client
// next to the same commands run on one state alone, and the join of a
// 20,000-command history next to the host replaying it from the start.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>

#include "platform/dispatch/NSTimer.h"
#include "platform/dispatch/run_loop.h"
#include "platform/metal/metal.h"
#include "platform/metal/metal_execution.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_history.h"
#include "sk/sk_net.h"
#include "sk/sk_state.h"
#include "sk/sk_thread.h"

namespace {

// CPU time of the whole process (every thread: net threads, compression
// workers, the device's workers), in ms: on a loaded machine it tells the
// work apart from the waiting.
double process_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Page faults of the whole process so far (fresh memory first touched).
double process_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_minflt + u.ru_majflt);
}

// Adds the process CPU time between start() and stop() to a counter
// averaged over the iterations.
struct cpu_meter {
  double total = 0, started = 0;
  void start() { started = process_cpu_ms(); }
  void stop() { total += process_cpu_ms() - started; }
  void report(benchmark::State& st) const {
    st.counters["process_cpu_ms"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
  }
};

sk_state_s* make_state(const char* name) {
  sk_state_s* s = sk_state_create(1536, 2048);
  s->user_name = name;
  auto mtl = MTLCreateSystemDefaultDevice();
  sk_device_set(s, mtl, mtl->newCommandQueue());
  return s;
}

// Layer alpha and blend changes in turn: two changes of one kind in a row
// would coalesce into one command.
void command(sk_state_s* s, int i) {
  s->builder.Clear();
  if (i % 2)
    sk__state_run(s, sk::MessageData_canvasLayerSetBlend,
                  sk::CreatecanvasLayerSetBlend(s->builder, 0, static_cast<uint8_t>(i / 2 % 16)).Union());
  else
    sk__state_run(s, sk::MessageData_canvasLayerSetAlpha,
                  sk::CreatecanvasLayerSetAlpha(s->builder, 0, static_cast<float>(i % 100) / 100.0f).Union());
}

// The app's loop (live/SkCanvasRender): a timer of the main run loop updates
// every state, here 0.2 ms apart, and work the net threads hand over runs on
// the loop as it is queued, between ticks. Runs until `done`, which is
// checked after each tick or wake; a step that ended between ticks ends with
// one more round of updates, so that it ends with the update that draws its
// result, as a step that ended in a tick does.
template <class F>
void pump(std::initializer_list<sk_state_s*> states, F done) {
  if (done()) return;
  sk_thread_set_main_loop_wakes(true);
  for (sk_state_s* s : states) sk_state_update(s);
  bool drawn = done();
  if (drawn) return;
  auto tick = NSTimer::scheduledTimerWithTimeInterval(200e-6, true, [&](NSTimer&) {
    for (sk_state_s* s : states) sk_state_update(s);
    drawn = done();
  });
  im_run_loop_run_until(done, 3600);
  tick->invalidate();
  if (!drawn)
    for (sk_state_s* s : states) sk_state_update(s);
}

// Batches of st.range(0) commands: a small batch shows the 50 ms flush
// cadence, a large one the throughput.
void BM_CommandsLocal(benchmark::State& st) {
  const int batch = static_cast<int>(st.range(0));
  sk_state_s* s = make_state("alone");
  int i = 0;
  cpu_meter cpu;
  for (auto _ : st) {
    cpu.start();
    for (int k = 0; k < batch; ++k) command(s, i++);
    sk_state_update(s);
    cpu.stop();
  }
  cpu.report(st);
  st.SetItemsProcessed(st.iterations() * batch);
  sk_state_destroy(s);
}

void BM_CommandsHostToClient(benchmark::State& st) {
  const int batch = static_cast<int>(st.range(0));
  sk_state_s* h = make_state("host");
  sk_state_s* c = make_state("client");
  sk_state_net_host(h, 0);  // a port the system chooses
  sk_state_net_connect(c, "127.0.0.1", h->net->port);
  pump({h, c}, [&] { return c->local_id != static_cast<sk_client_id_t>(-1) && c->history->committed.size() >= 1; });
  int i = 0;
  cpu_meter cpu;
  for (auto _ : st) {
    cpu.start();
    size_t target = c->history->committed.size() + batch;
    for (int k = 0; k < batch; ++k) command(h, i++);
    pump({h, c}, [&] { return c->history->committed.size() >= target; });
    cpu.stop();
  }
  cpu.report(st);
  st.SetItemsProcessed(st.iterations() * batch);
  sk_state_destroy(c);
  sk_state_destroy(h);
}

// The same batches from the moment the host hands them to the network (its
// own run of the commands not timed): what the client's side costs, which
// on two devices runs beside the host's instead of after it as above.
void BM_CommandsToClient(benchmark::State& st) {
  const int batch = static_cast<int>(st.range(0));
  sk_state_s* h = make_state("host");
  sk_state_s* c = make_state("client");
  sk_state_net_host(h, 0);
  sk_state_net_connect(c, "127.0.0.1", h->net->port);
  pump({h, c}, [&] { return c->local_id != static_cast<sk_client_id_t>(-1) && c->history->committed.size() >= 1; });
  int i = 0;
  cpu_meter cpu;
  for (auto _ : st) {
    st.PauseTiming();
    size_t target = c->history->committed.size() + batch;
    for (int k = 0; k < batch; ++k) command(h, i++);
    st.ResumeTiming();
    cpu.start();
    pump({h, c}, [&] { return c->history->committed.size() >= target; });
    cpu.stop();
  }
  cpu.report(st);
  st.SetItemsProcessed(st.iterations() * batch);
  sk_state_destroy(c);
  sk_state_destroy(h);
}

sk_state_s* host_with_history(int n) {
  sk_state_s* h = make_state("host");
  for (int i = 0; i < n; ++i) {
    command(h, i);
    if (h->history->pending.size() > 100) sk_state_update(h);  // committed as offline work
  }
  while (!h->history->pending.empty()) sk__history_move_pendings(h->history, h->history->pending.front().sequence);
  return h;
}

void BM_Join20000(benchmark::State& st) {
  sk_state_s* h = host_with_history(20000);
  sk_state_net_host(h, 0);
  cpu_meter cpu;
  for (auto _ : st) {
    cpu.start();
    sk_state_s* c = make_state("joiner");
    sk_state_net_connect(c, "127.0.0.1", h->net->port);
    pump({h, c}, [&] { return c->history->committed.size() >= 20000 && !c->syncing && c->sync_history_total; });
    cpu.stop();
    st.PauseTiming();
    sk_state_destroy(c);
    pump({h}, [&] { return sk_state_get_client_count(h) == 1; });
    st.ResumeTiming();
  }
  cpu.report(st);
  sk_state_destroy(h);
}

void BM_Replay20000(benchmark::State& st) {
  sk_state_s* h = host_with_history(20000);
  cpu_meter cpu;
  for (auto _ : st) {
    cpu.start();
    sk_history_replay_from_index(h->history, 0);
    cpu.stop();
  }
  cpu.report(st);
  sk_state_destroy(h);
}

double wall_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Wall and process CPU time of one step, up to the moment every command
// buffer it committed has run; `issued`: wall time until the step itself
// returned, its command buffers perhaps still queued.
struct timed {
  double wall = 0, cpu = 0, issued = 0, faults = 0;
  template <class F>
  explicit timed(F step) {
    double w0 = wall_ms(), c0 = process_cpu_ms(), f0 = process_faults();
    step();
    issued = wall_ms() - w0;
    MTLWaitUntilIdle();
    wall = wall_ms() - w0;
    cpu = process_cpu_ms() - c0;
    faults = process_faults() - f0;
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Wall ms from the join's start to each of its steps: the host taking the
// new participant in (its connection event, which its net thread queues
// right after the join itself, so it comes once the host's main thread has
// made the join: the welcome and the history handed to the net thread, the
// final frame compressed), the welcome's arrival, the first history chunk
// applied, and the last (the device synced).
struct join_steps {
  double started = 0, host_joined = 0, welcomed = 0, first_chunk = 0, synced = 0;
  void mark(double& step) {
    if (step == 0) step = wall_ms() - started;
  }
};

struct joined : timed {
  using timed::timed;
  join_steps steps;
};

void on_join_step(void* user, sk_state_s*, sk_event_t e, uint32_t, const void*) {
  auto* steps = static_cast<join_steps*>(user);
  if (e == sk_event_sync_begin) steps->mark(steps->welcomed);
  if (e == sk_event_sync_progress) steps->mark(steps->first_chunk);
  if (e == sk_event_sync_end) steps->mark(steps->first_chunk), steps->mark(steps->synced);
}

void on_host_step(void* user, sk_state_s*, sk_event_t e, uint32_t, const void*) {
  auto* steps = static_cast<join_steps*>(user);
  if (e == sk_event_connected) steps->mark(steps->host_joined);
}

// A device with a state of its own joins: from its connect until it is
// synced and every command buffer it made has run.
joined join_once(sk_state_s* h, size_t n) {
  sk_state_s* c = make_state("joiner");
  join_steps steps;
  steps.started = wall_ms();
  sk_state_watch(c, on_join_step, &steps);
  sk_state_watch(h, on_host_step, &steps);
  joined t([&] {
    sk_state_net_connect(c, "127.0.0.1", h->net->port);
    pump({h, c}, [&] { return c->history->committed.size() >= n && !c->syncing && c->sync_history_total; });
  });
  sk_state_unwatch(h, on_host_step, &steps);
  t.steps = steps;
  sk_state_destroy(c);
  pump({h}, [&] { return sk_state_get_client_count(h) == 1; });
  return t;
}

// A device joins a host with 20,000 commands, next to a replay of the same
// commands on a state of its own; both in each iteration, one right after
// the other, so that both see about the same load. Each ends when every
// command buffer made has run. The counters are medians; join_over_replay
// is the median of the iterations' ratios (issued_over_issued: the same up
// to the moment the device is synced and the replay has returned). A first join and replay, not
// timed, make the compression tables and the device's threads.
// Arg 0: the host's frame number stands between joins, as on a host whose
// participants are idle (the history's packets are kept from the last join);
// arg 1: it moves on before each join, as a participant's frame moves it,
// and every packet is compressed anew.
void BM_JoinOverReplay20000(benchmark::State& st) {
  const bool moving = st.range(0) != 0;
  sk_state_s* h = host_with_history(20000);
  sk_state_s* r = host_with_history(20000);
  sk_state_net_host(h, 0);
  join_once(h, 20000);
  timed([&] { sk_history_replay_from_index(r->history, 0); });
  std::vector<double> jw, jc, jhost, jwelcome, jfirst, jsynced, jissued, jf, rw, rc, rf, ratio, ratio_cpu, ratio_issued;
  for (auto _ : st) {
    if (moving) h->frame++;
    timed replay([&] { sk_history_replay_from_index(r->history, 0); });
    joined join = join_once(h, 20000);
    jhost.push_back(join.steps.host_joined), jwelcome.push_back(join.steps.welcomed);
    jfirst.push_back(join.steps.first_chunk), jsynced.push_back(join.steps.synced), jissued.push_back(join.issued);
    jf.push_back(join.faults), rf.push_back(replay.faults);
    st.SetIterationTime(join.wall / 1e3);
    jw.push_back(join.wall), jc.push_back(join.cpu), rw.push_back(replay.wall), rc.push_back(replay.cpu);
    ratio.push_back(join.wall / replay.wall), ratio_cpu.push_back(join.cpu / replay.cpu);
    ratio_issued.push_back(join.issued / replay.issued);
  }
  st.counters["join_ms"] = median(jw);
  st.counters["join_cpu_ms"] = median(jc);
  st.counters["join_host_ms"] = median(jhost);
  st.counters["join_welcome_ms"] = median(jwelcome);
  st.counters["join_first_chunk_ms"] = median(jfirst);
  st.counters["join_last_chunk_ms"] = median(jsynced);
  st.counters["join_synced_ms"] = median(jissued);
  st.counters["replay_ms"] = median(rw);
  st.counters["replay_cpu_ms"] = median(rc);
  st.counters["join_over_replay"] = median(ratio);
  st.counters["join_over_replay_cpu"] = median(ratio_cpu);
  st.counters["issued_over_issued"] = median(ratio_issued);
  st.counters["join_faults"] = median(jf);
  st.counters["replay_faults"] = median(rf);
  sk_state_destroy(r);
  sk_state_destroy(h);
}

// Batches of 2,000 commands from a host to a client next to the same batch
// run on a state alone, one right after the other in each iteration; each
// ends when every command buffer made has run. Counters are medians;
// host_to_client_over_local is the median of the iterations' throughput
// ratios (local time over host-to-client time). Arg 0: from the host's first
// command until the client has the last: both devices' work on this one
// thread, so at most about 0.5 by construction. Arg 1: from the moment the
// host hands the batch to the network (its own run not timed): what the
// client's side costs, which on two devices runs beside the host's.
void BM_BatchOverLocal2000(benchmark::State& st) {
  const bool delivery_only = st.range(0) != 0;
  const int batch = 2000;
  sk_state_s* alone = make_state("alone");
  sk_state_s* h = make_state("host");
  sk_state_s* c = make_state("client");
  sk_state_net_host(h, 0);
  sk_state_net_connect(c, "127.0.0.1", h->net->port);
  pump({h, c}, [&] { return c->local_id != static_cast<sk_client_id_t>(-1) && c->history->committed.size() >= 1; });
  int i = 0, j = 0;
  auto local = [&] {
    for (int k = 0; k < batch; ++k) command(alone, i++);
    sk_state_update(alone);
  };
  auto host_commands = [&] {
    for (int k = 0; k < batch; ++k) command(h, j++);
  };
  std::vector<double> lw, lc, nw, nc, lf, nf, ratio;
  for (auto _ : st) {
    timed l(local);
    size_t before = c->history->committed.size();
    if (delivery_only) host_commands();
    timed n([&] {
      if (!delivery_only) host_commands();
      pump({h, c}, [&] { return c->history->committed.size() >= before + batch; });
    });
    st.SetIterationTime(n.wall / 1e3);
    lw.push_back(l.wall), lc.push_back(l.cpu), nw.push_back(n.wall), nc.push_back(n.cpu);
    lf.push_back(l.faults), nf.push_back(n.faults);
    ratio.push_back(l.wall / n.wall);
  }
  st.counters["local_ms"] = median(lw);
  st.counters["local_cpu_ms"] = median(lc);
  st.counters["host_to_client_ms"] = median(nw);
  st.counters["host_to_client_cpu_ms"] = median(nc);
  st.counters["host_to_client_over_local"] = median(ratio);
  st.counters["local_faults"] = median(lf);
  st.counters["host_to_client_faults"] = median(nf);
  st.SetItemsProcessed(st.iterations() * batch);
  sk_state_destroy(c);
  sk_state_destroy(h);
  sk_state_destroy(alone);
}

}  // namespace

BENCHMARK(BM_BatchOverLocal2000)->Arg(0)->Arg(1)->Iterations(25)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_JoinOverReplay20000)->Arg(0)->Arg(1)->Iterations(16)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CommandsLocal)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
// Fixed iterations: every run sends the same number of commands.
BENCHMARK(BM_CommandsHostToClient)->Arg(2000)->Iterations(25)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommandsToClient)->Arg(2000)->Iterations(25)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommandsHostToClient)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Join20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Replay20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
