// Animated GIF export of 16 distinct 2048 x 1536 frames: the whole writer
// (draw, split, quantise, compress) with quantisation running ahead on
// other cores and with none, next to the anchor measured in the same run:
// giflib's GifQuantizeBuffer plus EGifPutLine alone on planes made before
// the clock starts. Rate: frames per second (items_per_second), of wall
// time and of process CPU time.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "documents/AnimatedGifWriter.h"
#include "platform/cg/cg_image.h"
#include "platform/uikit/UIImage.h"

namespace {

constexpr size_t kW = 2048, kH = 1536, kFrames = 16;

// A drawing-like frame: soft gradients, a band of strokes that moves with
// the frame number, and a grid of flat swatches.
uint32_t pixel(size_t x, size_t y, size_t f) {
  const uint32_t r = uint32_t((x * 255) / kW), g = uint32_t((y * 255) / kH);
  uint32_t b = uint32_t((x + y + f * 97) % 256);
  if ((x + 3 * y + f * 131) % 211 < 9) return 0xFF202020u;
  if (x / 128 % 4 == f % 4 && y / 96 % 3 == 1) return 0xFF000000u | ((f * 40) & 0xFF) << 16 | 0x80 << 8 | 0x20;
  b = (b * 3) / 4;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

const std::vector<std::shared_ptr<UIImage>>& frames() {
  static const auto list = [] {
    std::vector<std::shared_ptr<UIImage>> out;
    for (size_t f = 0; f < kFrames; ++f) {
      std::vector<uint32_t> px(kW * kH);
      for (size_t y = 0; y < kH; ++y)
        for (size_t x = 0; x < kW; ++x) px[y * kW + x] = pixel(x, y, f);
      out.push_back(UIImage::imageWithCGImage(cg_image_from_native(std::move(px), kW, kH, true)));
    }
    return out;
  }();
  return list;
}

std::string scratch(const char* name) { return "/tmp/inkmoor-bench-" + std::to_string(getpid()) + "-" + name; }

void BM_WriterQuantisingAhead(benchmark::State& state) {
  const auto& list = frames();
  const std::string path = scratch("ahead.gif");
  for (auto _ : state)
    if (!AnimatedGifWriter::write(list, {10, true, int(state.range(0))}, path, nullptr)) state.SkipWithError("write");
  unlink(path.c_str());
  state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
}
BENCHMARK(BM_WriterQuantisingAhead)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Rated per second of process CPU time (every thread's work): what the
// writer costs a loaded machine.
BENCHMARK(BM_WriterQuantisingAhead)
    ->Arg(0)
    ->Arg(-1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Name("WriterQuantisingAhead/cpu");

struct Planes {
  std::vector<GifByteType> r, g, b;
};

// giflib alone: quantise and write the lines of planes split beforehand.
void BM_GiflibQuantizeAndPutLine(benchmark::State& state) {
  std::vector<Planes> planes(kFrames);
  for (size_t f = 0; f < kFrames; ++f) {
    planes[f].r.resize(kW * kH), planes[f].g.resize(kW * kH), planes[f].b.resize(kW * kH);
    for (size_t i = 0; i < kW * kH; ++i) {
      const uint32_t p = pixel(i % kW, i / kW, f);
      planes[f].r[i] = GifByteType(p >> 16), planes[f].g[i] = GifByteType(p >> 8), planes[f].b[i] = GifByteType(p);
    }
  }
  std::vector<GifByteType> index(kW * kH);
  const std::string path = scratch("anchor.gif");
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    EGifPutScreenDesc(gif, kW, kH, 8, 0, nullptr);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (Planes& p : planes) {
      int size = 256;
      GifQuantizeBuffer(kW, kH, &size, p.r.data(), p.g.data(), p.b.data(), index.data(), map->Colors);
      map->ColorCount = 256;
      EGifPutImageDesc(gif, 0, 0, kW, kH, false, map);
      for (size_t y = 0; y < kH; ++y) EGifPutLine(gif, index.data() + y * kW, kW);
    }
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
  }
  unlink(path.c_str());
  state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
}
BENCHMARK(BM_GiflibQuantizeAndPutLine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GiflibQuantizeAndPutLine)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Name("GiflibQuantizeAndPutLine/cpu");

}  // namespace
