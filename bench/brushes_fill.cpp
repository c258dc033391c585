// Flood fill of a 2048² maze of one-pixel corridors (a random perfect maze:
// one region winding through the whole image), next to two references in
// the same run: a plain textbook scan-line fill (a stack of seed pixels,
// each popped seed scanned left and right, the rows above and below pushed
// at every span start), and scipy.ndimage.label (run by /usr/bin/python3
// on the same maze, timed inside Python; it labels every region of the
// image, the nearest library routine).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "brushes/tools/flood_fill.h"

namespace {

constexpr int kSide = 2048;

// Corridors on odd coordinates, carved by a randomised depth-first walk.
const std::vector<uint32_t>& maze() {
  static std::vector<uint32_t> px = [] {
    std::vector<uint32_t> m(size_t(kSide) * kSide, 0xff000000u);
    const int cells = (kSide - 1) / 2;
    std::vector<uint8_t> seen(size_t(cells) * cells, 0);
    std::mt19937 rng(1234);
    std::vector<std::pair<int, int>> stack{{0, 0}};
    seen[0] = 1;
    m[size_t(1) * kSide + 1] = 0xffffffffu;
    while (!stack.empty()) {
      auto [cx, cy] = stack.back();
      int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}, n = 0, open[4];
      for (int d = 0; d < 4; ++d) {
        const int nx = cx + dirs[d][0], ny = cy + dirs[d][1];
        if (nx >= 0 && ny >= 0 && nx < cells && ny < cells && !seen[size_t(ny) * cells + nx]) open[n++] = d;
      }
      if (n == 0) {
        stack.pop_back();
        continue;
      }
      const int d = open[rng() % n];
      const int nx = cx + dirs[d][0], ny = cy + dirs[d][1];
      seen[size_t(ny) * cells + nx] = 1;
      m[size_t(2 * cy + 1 + dirs[d][1]) * kSide + size_t(2 * cx + 1 + dirs[d][0])] = 0xffffffffu;
      m[size_t(2 * ny + 1) * kSide + size_t(2 * nx + 1)] = 0xffffffffu;
      stack.emplace_back(nx, ny);
    }
    return m;
  }();
  return px;
}

size_t reference_fill(const std::vector<uint32_t>& px, int sx, int sy, std::vector<uint8_t>& mask) {
  const uint32_t seed = px[size_t(sy) * kSide + sx];
  std::vector<std::pair<int, int>> stack{{sx, sy}};
  size_t filled = 0;
  auto open = [&](int x, int y) { return !mask[size_t(y) * kSide + x] && px[size_t(y) * kSide + x] == seed; };
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    if (!open(x, y)) continue;
    int l = x;
    while (l > 0 && open(l - 1, y)) --l;
    bool above = false, below = false;
    for (int i = l; i < kSide && open(i, y); ++i) {
      mask[size_t(y) * kSide + i] = 255;
      ++filled;
      if (y > 0) {
        const bool a = open(i, y - 1);
        if (a && !above) stack.emplace_back(i, y - 1);
        above = a;
      }
      if (y + 1 < kSide) {
        const bool b = open(i, y + 1);
        if (b && !below) stack.emplace_back(i, y + 1);
        below = b;
      }
    }
  }
  return filled;
}

void BM_FloodFill(benchmark::State& state) {
  const std::vector<uint32_t>& px = maze();
  const flood_fill_image img{px.data(), kSide, kSide, size_t(kSide) * 4};
  std::vector<uint8_t> mask(px.size());
  size_t filled = 0;
  for (auto _ : state) {
    std::fill(mask.begin(), mask.end(), 0);
    flood_fill_box box;
    filled = flood_fill(img, 1, 1, 0, 255, mask.data(), &box);
    benchmark::DoNotOptimize(mask.data());
  }
  state.counters["filled"] = double(filled);
  state.counters["Mpix/s"] = benchmark::Counter(double(filled) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FloodFill)->Unit(benchmark::kMillisecond);

void BM_ReferenceScanlineFill(benchmark::State& state) {
  const std::vector<uint32_t>& px = maze();
  std::vector<uint8_t> mask(px.size());
  size_t filled = 0;
  for (auto _ : state) {
    std::fill(mask.begin(), mask.end(), 0);
    filled = reference_fill(px, 1, 1, mask);
    benchmark::DoNotOptimize(mask.data());
  }
  state.counters["filled"] = double(filled);
  state.counters["Mpix/s"] = benchmark::Counter(double(filled) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReferenceScanlineFill)->Unit(benchmark::kMillisecond);

// Times scipy.ndimage.label (4-connected) on the same maze inside Python;
// each iteration reports the median of 5 timed calls.
void BM_ScipyNdimageLabel(benchmark::State& state) {
  const std::vector<uint32_t>& px = maze();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "inkmoor-bench-fill";
  std::filesystem::create_directories(dir);
  const std::string raw = (dir / "maze.u8").string();
  {
    std::ofstream f(raw, std::ios::binary);
    for (uint32_t p : px) f.put(p == 0xffffffffu ? 1 : 0);
  }
  const std::string script =
      "import sys, time, statistics, numpy as np\n"
      "from scipy import ndimage\n"
      "m = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(2048, 2048)\n"
      "ts = []\n"
      "for _ in range(5):\n"
      "    t = time.perf_counter(); lab, n = ndimage.label(m); ts.append(time.perf_counter() - t)\n"
      "print(statistics.median(ts), int((lab == lab[1, 1]).sum()))\n";
  const std::string py = (dir / "label.py").string();
  std::ofstream(py) << script;
  for (auto _ : state) {
    const std::string cmd = "/usr/bin/python3 " + py + " " + raw;
    FILE* p = popen(cmd.c_str(), "r");
    double seconds = 0;
    long pixels = 0;
    if (!p || std::fscanf(p, "%lf %ld", &seconds, &pixels) != 2) {
      if (p) pclose(p);
      state.SkipWithError("python3 with scipy is not available");
      return;
    }
    pclose(p);
    state.SetIterationTime(seconds);
    state.counters["filled"] = double(pixels);
  }
}
BENCHMARK(BM_ScipyNdimageLabel)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
