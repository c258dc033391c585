// Pushing 200,000 remote undoable commands through an engine state: the time
// per command at the start and at the end of the run should stay flat (the
// undo-id uniqueness check is an index lookup, not a scan of the history).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "sk/sk_history.h"
#include "sk/sk_msg.h"
#include "sk/sk_state.h"

namespace {

std::vector<uint8_t> alpha(uint64_t undo_id) {
  flatbuffers::FlatBufferBuilder b;
  auto t = sk::CreatecanvasLayerSetAlpha(b, static_cast<int32_t>(undo_id % 7), 0.5f);
  sk__msg_finish(b, 1, sk::MessageData_canvasLayerSetAlpha, t.Union(), 1.0, undo_id);
  return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

void run(sk_state_s* s, const std::vector<uint8_t>& m) {
  sk_state_command_run(s, static_cast<uint32_t>(m.size()), m.data(), sk_origin_remote);
}

void BM_HistoryPush200k(benchmark::State& state) {
  constexpr int kCommands = 200000, kWindow = 10000;
  for (auto _ : state) {
    state.PauseTiming();
    sk_state_s* s = sk_state_create(1536, 2048);
    flatbuffers::FlatBufferBuilder add;
    sk__msg_finish(add, 1, sk::MessageData_clientAdd, sk::CreateclientAdd(add).Union(), 0, 0);
    run(s, std::vector<uint8_t>(add.GetBufferPointer(), add.GetBufferPointer() + add.GetSize()));
    std::vector<std::vector<uint8_t>> msgs;
    msgs.reserve(kCommands);
    for (int i = 0; i < kCommands; ++i) msgs.push_back(alpha((uint64_t{1} << 32) * (i / 1000 + 1) | 0x10000 | (i % 1000)));
    state.ResumeTiming();
    double first = 0, last = 0;
    for (int i = 0; i < kCommands; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      run(s, msgs[i]);
      double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
      if (i < kWindow) first += ns;
      if (i >= kCommands - kWindow) last += ns;
    }
    state.PauseTiming();
    state.counters["ns_per_push_first_10k"] = first / kWindow;
    state.counters["ns_per_push_last_10k"] = last / kWindow;
    state.counters["history"] = sk_history_get_count(s->history);
    sk_state_destroy(s);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HistoryPush200k)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
