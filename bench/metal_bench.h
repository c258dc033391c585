#pragma once
// Shared by the software GPU benchmarks: each runs at one worker (Arg 1,
// rated per second of process CPU time, steady on a busy machine) and at
// all cores (Arg 0, rated per second of wall time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

// The worker count a run asks for (Arg 0: one per hardware thread),
// reported as the "workers" counter.
inline unsigned MTLBenchWorkers(benchmark::State& state) {
  unsigned workers = state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency())
                                         : static_cast<unsigned>(state.range(0));
  state.counters["workers"] = workers;
  return workers;
}

#define MTL_BENCH_BOTH(fn, unit)                              \
  BENCHMARK(fn)->Arg(1)->Unit(unit)->MeasureProcessCPUTime(); \
  BENCHMARK(fn)->Arg(0)->Unit(unit)->UseRealTime()

// `count` premultiplied BGRA pixels (0xAARRGGBB) of varied colour and
// alpha, a quarter of them opaque; the same for the same seed.
inline std::vector<uint32_t> MTLBenchRandomPixels(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(count);
  for (uint32_t& p : px) {
    const uint32_t r = rng(), a = (r & 3) == 0 ? 255 : (r >> 24);
    p = (a << 24) | ((((r >> 8) & 0xff) * a / 255) << 16) | ((((r >> 16) & 0xff) * a / 255) << 8) |
        ((r & 0xff) * a / 255);
  }
  return px;
}
