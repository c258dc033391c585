// The filter editor's preview of two rows on a 2048 × 1536 layer, all
// cores, wall time, next to libvips doing the same operations on the same
// pixels in the same run. Row 1 (colour adjustment): saturation, contrast,
// brightness and a hue turn, as one colour matrix plus a linear step in
// libvips (vips_recomb, vips_linear). Row 12 (Gaussian blur, radius 10,
// behind the edge clamp): vips_gaussblur with sigma 10 and its mask cut at
// 3 sigma as ours (min_ampl exp(−4.5)). Aim: each within one 30 Hz frame.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "colorlayers/IMFilterBCHSL.h"
#include "platform/cg/cg_image.h"
#include "platform/coreimage/CIContext.h"
#include "platform/coreimage/CIFilter.h"

namespace {

constexpr size_t kW = 2048, kH = 1536;

const std::vector<uint8_t>& preview_bytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kW * kH * 4);
    std::mt19937 rng(3);
    for (size_t y = 0; y < kH; ++y)
      for (size_t x = 0; x < kW; ++x) {
        uint8_t* p = &b[(y * kW + x) * 4];
        p[0] = uint8_t(x * 255 / kW), p[1] = uint8_t(y * 255 / kH), p[2] = uint8_t(rng() & 255), p[3] = 255;
      }
    return b;
  }();
  return bytes;
}

CIImageRef preview_input() {
  static const CIImageRef image = CIImage::imageWithCGImage(cg_image_from_native_bytes(preview_bytes(), kW, kH, false));
  return image;
}

void preview_render(const CIImageRef& image) {
  static const auto context = CIContext::contextWithOptions(NSAny());
  CGImageRef out = context->createCGImage(image, CGRectMake(0, 0, kW, kH));
  if (!out) std::abort();
  benchmark::DoNotOptimize(out);
}

void BM_Row1_ColourAdjustment(benchmark::State& state) {
  IMFilterBCHSL f;
  f.setDefaults();
  f.setValue(NSAny(1.3f), "Saturation");
  f.setValue(NSAny(1.1f), "Contrast");
  f.setValue(NSAny(0.05f), "Brightness");
  f.setValue(NSAny(30.0f), "Hue");
  f.setInputImage(preview_input());
  for (auto _ : state) preview_render(f.outputImage());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kW * kH));
}

void BM_Row12_GaussianBlur(benchmark::State& state) {
  for (auto _ : state) {
    auto clamp = CIFilter::filterWithName("CIAffineClamp");
    clamp->setDefaults();
    clamp->setInputImage(preview_input());
    auto blur = CIFilter::filterWithName("CIGaussianBlur");
    blur->setDefaults();
    blur->setInputImage(clamp->outputImage());
    preview_render(blur->outputImage()->imageByCroppingToRect(CGRectMake(0, 0, kW, kH)));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kW * kH));
}

void vips_preview_start() {
  static const bool started = [] {
    if (VIPS_INIT("bench_colorlayers_filter_preview")) return false;
    vips_cache_set_max(0);
    vips_concurrency_set(int(std::thread::hardware_concurrency()));
    return true;
  }();
  if (!started) std::abort();
}

// One libvips pipeline over the layer, written to memory.
template <typename Build>
void vips_preview_once(Build build) {
  const std::vector<uint8_t>& src = preview_bytes();
  VipsImage* in = vips_image_new_from_memory(src.data(), src.size(), int(kW), int(kH), 4, VIPS_FORMAT_UCHAR);
  VipsImage* out = build(in);
  size_t size = 0;
  void* mem = out ? vips_image_write_to_memory(out, &size) : nullptr;
  if (!mem) std::abort();
  g_free(mem);
  g_object_unref(out);
  g_object_unref(in);
}

void BM_Row1_Vips(benchmark::State& state) {
  vips_preview_start();
  // Hue turn (Rodrigues about the grey axis) times the saturation matrix.
  const double t = 30 * M_PI / 180, c = std::cos(t), s = std::sin(t), k = 1.3;
  const double lr = 0.2126, lg = 0.7152, lb = 0.0722;
  double hue[9], sat[9], m[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) hue[3 * i + j] = (i == j ? c : 0) + (1 - c) / 3;
  hue[1] -= s / std::sqrt(3.0), hue[2] += s / std::sqrt(3.0), hue[3] += s / std::sqrt(3.0);
  hue[5] -= s / std::sqrt(3.0), hue[6] -= s / std::sqrt(3.0), hue[7] += s / std::sqrt(3.0);
  const double l[3] = {lr, lg, lb};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) sat[3 * i + j] = (1 - k) * l[j] + (i == j ? k : 0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[3 * i + j] = hue[3 * i] * sat[j] + hue[3 * i + 1] * sat[3 + j] + hue[3 * i + 2] * sat[6 + j];
  VipsImage* matrix = vips_image_new_matrix_from_array(3, 3, m, 9);
  for (auto _ : state)
    vips_preview_once([&](VipsImage* in) {
      VipsImage *rgb = nullptr, *alpha = nullptr, *mixed = nullptr, *lin = nullptr, *joined = nullptr, *out = nullptr;
      vips_extract_band(in, &rgb, 0, "n", 3, nullptr);
      vips_extract_band(in, &alpha, 3, nullptr);
      vips_recomb(rgb, &mixed, matrix, nullptr);
      // contrast about mid-grey and brightness, in 0..255
      vips_linear1(mixed, &lin, 1.1, 255 * (0.5 - 0.5 * 1.1 + 0.05), nullptr);
      VipsImage* parts[] = {lin, alpha};
      vips_bandjoin(parts, &joined, 2, nullptr);
      vips_cast_uchar(joined, &out, nullptr);
      for (VipsImage* v : {rgb, alpha, mixed, lin, joined}) g_object_unref(v);
      return out;
    });
  g_object_unref(matrix);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kW * kH));
}

void BM_Row12_Vips(benchmark::State& state) {
  vips_preview_start();
  for (auto _ : state)
    vips_preview_once([](VipsImage* in) {
      VipsImage* out = nullptr;
      vips_gaussblur(in, &out, 10.0, "min_ampl", std::exp(-4.5), nullptr);
      return out;
    });
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kW * kH));
}

BENCHMARK(BM_Row1_ColourAdjustment)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Row1_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Row12_GaussianBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Row12_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
