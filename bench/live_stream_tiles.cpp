// The live stream's per-frame work next to its references, in one run: the
// changed-rectangle search against memcmp of the same two buffers (one
// changed pixel in the middle, so the search must read the whole frame), and
// one 256 × 256 JPEG tile against libturbojpeg called directly with a
// handle kept between calls.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstring>
#include <vector>

#include "live/LiveStreamFrames.h"

namespace {

struct Frames {
  int w, h;
  std::vector<uint32_t> a, b;
  Frames(int width, int height) : w(width), h(height), a(size_t(width) * height), b() {
    for (size_t i = 0; i < a.size(); ++i) a[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    b = a;
    b[size_t(h / 2) * w + w / 2] ^= 0x10;
  }
};

void BM_ChangedRect(benchmark::State& state) {
  Frames f(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(stream_changed_rect(f.a.data(), f.b.data(), f.w, f.h));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.a.size()) * 4);
}
void BM_Memcmp(benchmark::State& state) {
  Frames f(int(state.range(0)), int(state.range(1)));
  // memcmp stops at the first difference: compare the two halves on each side of it, as a full read.
  const size_t half = size_t(f.h / 2) * f.w;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memcmp(f.a.data(), f.b.data(), half * 4));
    benchmark::DoNotOptimize(std::memcmp(f.a.data() + half + f.w, f.b.data() + half + f.w, (f.a.size() - half - f.w) * 4));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.a.size()) * 4);
}

std::vector<uint32_t> tilePixels() {
  std::vector<uint32_t> px(256 * 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) px[y * 256 + x] = 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t(x ^ y);
  return px;
}
void BM_JpegTile(benchmark::State& state) {
  const auto px = tilePixels();
  for (auto _ : state) benchmark::DoNotOptimize(JpegDataFromPixels(px.data(), 256, 256));
}
void BM_TurboJpegAlone(benchmark::State& state) {
  const auto px = tilePixels();
  tjhandle h = tjInitCompress();
  for (auto _ : state) {
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(h, reinterpret_cast<const unsigned char*>(px.data()), 256, 256 * 4, 256, TJPF_BGRX, &jpeg, &size,
                TJSAMP_420, 85, TJFLAG_ACCURATEDCT);
    benchmark::DoNotOptimize(size);
    tjFree(jpeg);
  }
  tjDestroy(h);
}

}  // namespace

BENCHMARK(BM_ChangedRect)->Args({512, 384})->Args({2048, 1536});
BENCHMARK(BM_Memcmp)->Args({512, 384})->Args({2048, 1536});
BENCHMARK(BM_JpegTile);
BENCHMARK(BM_TurboJpegAlone);
