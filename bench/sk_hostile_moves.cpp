// What a peer's tiny messages may cost: 400 stroke moves of about 100 bytes,
// each a zstd body claiming 65,535 points, must leave resident memory within
// 50 MB of where it started and take well under a second. The same run also
// sends 400 moves each starting a stroke of the largest size allowed, and,
// as the reference, 400 ordinary moves of 16 points. 65,535 participants
// joining measure the participant lookup.
#include <benchmark/benchmark.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sk/sk_history.h"
#include "sk/sk_msg.h"
#include "sk/sk_points.h"
#include "sk/sk_state.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes finish(flatbuffers::FlatBufferBuilder& b, sk_client_id_t id, sk::MessageData type, flatbuffers::Offset<void> t,
             double time = 0, uint64_t undo_id = 0) {
  sk__msg_finish(b, id, type, t, time, undo_id);
  return Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

Bytes client_add(sk_client_id_t id) {
  flatbuffers::FlatBufferBuilder b;
  return finish(b, id, sk::MessageData_clientAdd, sk::CreateclientAdd(b).Union());
}
Bytes begin(sk_client_id_t id) {
  flatbuffers::FlatBufferBuilder b;
  return finish(b, id, sk::MessageData_clientStroke, sk::CreateclientStroke(b, false).Union());
}
Bytes end(sk_client_id_t id, uint64_t undo_id) {
  flatbuffers::FlatBufferBuilder b;
  return finish(b, id, sk::MessageData_canvasStroke, sk::CreatecanvasStroke(b).Union(), 1.0, undo_id);
}
Bytes move(sk_client_id_t id, const Bytes& blob) {
  flatbuffers::FlatBufferBuilder b;
  return finish(b, id, sk::MessageData_clientStrokeMove, sk::CreateclientStrokeMoveDirect(b, &blob).Union());
}

// A zstd body of `count` points at the origin, all at time 0.
Bytes zstd_points(uint32_t count) {
  Bytes body(2 + size_t{count} * 16);
  body[0] = static_cast<uint8_t>(count);
  body[1] = static_cast<uint8_t>(count >> 8);
  Bytes blob(4 + ZSTD_compressBound(body.size()));
  blob[0] = sk_points_compressed;
  for (int i = 0; i < 3; ++i) blob[1 + i] = static_cast<uint8_t>(body.size() >> (8 * i));
  blob.resize(4 + ZSTD_compress(blob.data() + 4, blob.size() - 4, body.data(), body.size(), 19));
  return blob;
}

Bytes plain_points(uint32_t count, double t0) {
  std::vector<sk_point_t> pts(count);
  for (uint32_t i = 0; i < count; ++i) {
    sk_point_init(&pts[i]);
    pts[i].pos_x = static_cast<float>(i);
    pts[i].time = t0 + i / 240.0;
  }
  Bytes blob;
  sk__points_compress(nullptr, count, pts.data(), &blob);
  return blob;
}

// VmRSS or VmHWM (peak) of this process, in MB.
double status_mb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
  return 0;
}

// Resets the peak to the current resident size where the kernel allows it.
void reset_peak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

void run(sk_state_s* s, const Bytes& m) {
  sk_state_command_run(s, static_cast<uint32_t>(m.size()), m.data(), sk_origin_remote);
}

// Runs the messages on a fresh state; reports the time and the growth of
// resident memory.
void measure(benchmark::State& state, const std::vector<Bytes>& msgs) {
  for (auto _ : state) {
    sk_state_s* s = sk_state_create(1536, 2048);
    run(s, client_add(1));
    reset_peak();
    double before = status_mb("VmRSS:"), peak_before = status_mb("VmHWM:");
    auto t0 = std::chrono::steady_clock::now();
    for (const Bytes& m : msgs) run(s, m);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.counters["ms"] = ms;
    state.counters["rss_growth_MB"] = status_mb("VmRSS:") - before;
    // Above the resident size at the start; 0 when an earlier peak was higher.
    state.counters["peak_above_start_MB"] = std::max(0.0, status_mb("VmHWM:") - std::max(before, peak_before));
    state.counters["history"] = sk_history_get_count(s->history);
    sk_state_destroy(s);
  }
}

void BM_HostileMovesIntoOneStroke(benchmark::State& state) {
  Bytes m = move(1, zstd_points(65535));
  state.counters["bytes_per_move"] = static_cast<double>(m.size());
  std::vector<Bytes> msgs = {begin(1)};
  for (int i = 0; i < 400; ++i) msgs.push_back(m);
  measure(state, msgs);
}
BENCHMARK(BM_HostileMovesIntoOneStroke)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HostileLargestStrokes(benchmark::State& state) {
  Bytes m = move(1, zstd_points(sk_points_max_per_stroke));
  state.counters["bytes_per_move"] = static_cast<double>(m.size());
  std::vector<Bytes> msgs;
  for (uint64_t i = 0; i < 400; ++i) {
    msgs.push_back(begin(1));
    msgs.push_back(m);
    msgs.push_back(end(1, 0x10000 + i + 1));
  }
  measure(state, msgs);
}
BENCHMARK(BM_HostileLargestStrokes)->Iterations(1)->Unit(benchmark::kMillisecond);

// Reference: 400 ordinary moves of 16 points into one stroke.
void BM_OrdinaryMoves(benchmark::State& state) {
  std::vector<Bytes> msgs = {begin(1)};
  for (int i = 0; i < 400; ++i) msgs.push_back(move(1, plain_points(16, 1.0 + i * 16 / 240.0)));
  measure(state, msgs);
}
BENCHMARK(BM_OrdinaryMoves)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ClientAdd65535(benchmark::State& state) {
  std::vector<Bytes> msgs;
  for (uint32_t id = 2; id <= 0xffff; ++id) msgs.push_back(client_add(static_cast<sk_client_id_t>(id)));
  measure(state, msgs);
}
BENCHMARK(BM_ClientAdd65535)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
