// The stamps' row kernels alone, on the path the CPU takes: a radius-8
// stamp's split rows (16 x 16 pixels on the 256-texel nib: sixteen texels a
// pixel, the split moving a pixel a row) and a radius-32 stamp's rows (64
// pixels: its left halves a band sharing their columns, the right halves
// covered one call a row (`one_call:0`) or in one call for the band's
// (`one_call:1`), then each row in one colour), over a 128 x 128 rgba16
// target. Counter: pixels/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "sk/sk_shader_rows.h"

namespace {

constexpr int kSide = 256, kTarget = 128;

struct Stock {
  std::vector<uint16_t> texels;
  std::vector<uint16_t> target;
  sk__nib_texels nib{};
  Stock() : texels(size_t{kSide} * kSide), target(size_t{4} * kTarget * kTarget) {
    std::mt19937 rng(5);
    for (uint16_t& t : texels) t = static_cast<uint16_t>(rng() | 1);
    for (uint16_t& t : target) t = static_cast<uint16_t>(rng() >> 20);
    nib = {reinterpret_cast<const uint8_t*>(texels.data()), 2 * kSide, kSide, kSide};
  }
  uint16_t* row(int y) { return target.data() + size_t{4} * kTarget * static_cast<size_t>(y); }
};

const float kRgb[3] = {0.2f, 0.5f, 0.9f};

// A stamp of side d at (x, y): its rows split where the diagonal crosses.
void split_stamp(Stock& s, int x, int y, int d) {
  const float du = 1.0f / static_cast<float>(d);
  sk__stamp_halves h{s.row(y), 8 * kTarget, x, x + d, 0, kTarget, {du, du}, {0.6f, 0.6f}, {0, 0}};
  sk__stamp_split_row rows[64];
  for (int r = 0; r < d; ++r) {
    const int m = x + (r * (d - 1)) / d + 1;
    const float v = (static_cast<float>(r) + 0.5f) * du;
    rows[r] = {{du / 2, (static_cast<float>(m - x) + 0.5f) * du}, {v, v}, m};
  }
  sk__stamp_upright_split_rows(s.nib, h, rows, d, kRgb);
}

void BM_SplitRowsRadius8(benchmark::State& state) {
  Stock s;
  int k = 0;
  for (auto _ : state) {
    split_stamp(s, 3 + k % 97, 5 + (k * 7) % 101, 16);
    ++k;
  }
  state.counters["pixels/s"] = benchmark::Counter(256.0 * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SplitRowsRadius8);

// A radius-32 stamp's 64 rows as the flat quad path takes them: bands of
// 16 left halves covered together, each right half covered on after its
// left, then the rows over the target.
void BM_BandRowsRadius32(benchmark::State& state) {
  Stock s;
  const float none[3] = {0, 0, 0};
  constexpr int d = 64;
  const float du = 1.0f / d;
  alignas(32) static float band[kNibColumnRows][256];
  const bool one_call = state.range(0) != 0;
  int k = 0;
  for (auto _ : state) {
    const int x = k % 61, y = (k * 7) % 61;
    for (int r0 = 0; r0 < d; r0 += kNibColumnRows) {
      float v0s[kNibColumnRows];
      for (int r = 0; r < kNibColumnRows; ++r) v0s[r] = (static_cast<float>(r0 + r) + 0.5f) * du;
      const int left = (r0 * (d - 1)) / d + 1;
      sk__nib_cover_column_rows(s.nib, du / 2, du, 0.6f, 0, 0, d, v0s, kNibColumnRows, band[0], 256);
      sk__nib_upright_span seconds[kNibColumnRows];
      for (int r = 0; r < kNibColumnRows; ++r) {
        const int m = left + r;
        seconds[r] = {(static_cast<float>(m) + 0.5f) * du, v0s[r], 0, d - m, band[r] + m};
        if (!one_call) sk__nib_cover_row(s.nib, seconds[r].u0, du, v0s[r], 0, 0.6f, 0, 0, d - m, seconds[r].cover);
      }
      if (one_call) sk__nib_cover_upright_spans(s.nib, du, 0.6f, 0, seconds, kNibColumnRows);
      for (int r = 0; r < kNibColumnRows; ++r) sk__stamp_over_row(s.row(y + r0 + r) + 4 * x, band[r], kRgb, none, 0, d);
    }
    ++k;
  }
  state.counters["pixels/s"] = benchmark::Counter(4096.0 * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BandRowsRadius32)->ArgName("one_call")->Arg(0)->Arg(1);

}  // namespace
