// Palette extraction from a 4096 × 4096 picture at quality 10 and 1 (17
// colours, white ignored), next to a plain loop filling the same 15-bit
// histogram from the same pixels (no alpha or white test, no bounds) and to
// libimagequant quantising the picture to 16 colours, in the same run, on
// one thread. The aim: the whole extraction within 1.3× of the plain loop.
#include <benchmark/benchmark.h>
#include <libimagequant.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "colorlayers/ColorThief.h"
#include "colorlayers/MMCQ.h"
#include "platform/cg/cg_image.h"
#include "platform/uikit/UIImage.h"

namespace {

constexpr int kSide = 4096;

// Clusters of colour with noise, a few transparent and white pixels: A, B, G, R.
const std::vector<uint8_t>& picture_abgr() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(size_t(kSide) * kSide * 4);
    std::mt19937 rng(7);
    uint8_t centres[24][3];
    for (auto& c : centres)
      for (auto& v : c) v = uint8_t(rng());
    for (size_t i = 0; i < size_t(kSide) * kSide; ++i) {
      const uint32_t r = rng();
      const uint8_t* c = centres[(i / 4096 / 64 * 5 + i % 4096 / 64) % 24];
      uint8_t* p = &b[i * 4];
      p[0] = (r & 63) == 0 ? 0 : 255;
      for (int k = 0; k < 3; ++k) p[3 - k] = uint8_t(std::clamp(int(c[k]) + int((r >> (8 + 6 * k)) & 31) - 16, 0, 255));
      if ((r & 0xff) == 1) p[1] = p[2] = p[3] = 255;
    }
    return b;
  }();
  return bytes;
}

void BM_PaletteExtraction(benchmark::State& state) {
  const auto& bytes = picture_abgr();
  const int quality = int(state.range(0));
  for (auto _ : state) {
    auto map = MMCQ::quantize(bytes, quality, true, 17);
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(bytes.size() / 4 / size_t(quality)));
}
BENCHMARK(BM_PaletteExtraction)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond);

// The adapter on an image already in the quantiser's layout (read in place).
void BM_PaletteFromImage(benchmark::State& state) {
  const auto image = UIImage::imageWithCGImage(
      CGImageCreate(kSide, kSide, 8, 32, kSide * 4, CGColorSpaceCreateDeviceRGB(),
                    kCGImageAlphaLast | kCGBitmapByteOrder32Little, CGDataProviderCreateWithBytes(picture_abgr()),
                    nullptr, false, kCGRenderingIntentDefault));
  for (auto _ : state) benchmark::DoNotOptimize(ColorThief::getPaletteColors(image, 17, int(state.range(0)), true));
}
BENCHMARK(BM_PaletteFromImage)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: every quality-th pixel into a fresh 32768-counter histogram.
void BM_PlainHistogramLoop(benchmark::State& state) {
  const auto& bytes = picture_abgr();
  const size_t step = size_t(state.range(0)), count = bytes.size() / 4;
  for (auto _ : state) {
    std::vector<int64_t> hist(32768, 0);
    const uint8_t* p = bytes.data();
    for (size_t i = 0; i < count; i += step) {
      const uint8_t* px = p + 4 * i;
      hist[size_t(((px[3] >> 3) << 10) | ((px[2] >> 3) << 5) | (px[1] >> 3))]++;
    }
    benchmark::DoNotOptimize(hist.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(count / step));
}
BENCHMARK(BM_PlainHistogramLoop)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Libimagequant16(benchmark::State& state) {
  const auto& abgr = picture_abgr();
  std::vector<uint8_t> rgba(abgr.size());
  for (size_t i = 0; i < abgr.size(); i += 4) {
    rgba[i] = abgr[i + 3];
    rgba[i + 1] = abgr[i + 2];
    rgba[i + 2] = abgr[i + 1];
    rgba[i + 3] = abgr[i];
  }
  for (auto _ : state) {
    liq_attr* attr = liq_attr_create();
    liq_set_max_colors(attr, 16);
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), kSide, kSide, 0);
    liq_result* result = nullptr;
    if (liq_image_quantize(image, attr, &result) == LIQ_OK) {
      benchmark::DoNotOptimize(liq_get_palette(result));
      liq_result_destroy(result);
    }
    liq_image_destroy(image);
    liq_attr_destroy(attr);
  }
}
BENCHMARK(BM_Libimagequant16)->Unit(benchmark::kMillisecond);

}  // namespace
