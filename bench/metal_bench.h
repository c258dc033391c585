#pragma once
// Shared by the software GPU benchmarks: each runs at one worker (Arg 1,
// rated per second of process CPU time, steady on a busy machine) and at
// all cores (Arg 0, rated per second of wall time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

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
