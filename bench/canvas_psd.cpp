// Layered PSD export of a 2048 x 1536 drawing with 3 painted layers of 5
// (a shaded paper, strokes over part of it, half-clear swatches): the whole
// export (layer rows, flatten, PackBits, file), at one GPU worker rated per
// second of process CPU time and at all cores in wall time, and its
// writer alone fed the same rows, and its PackBits pass alone on the same
// planes (one core, rated in plane bytes).
// In the same run, the references: a plain fwrite of the exported file's
// bytes, and PIL (Debian's python3-pil) opening and decoding that file,
// timed inside the Python process (its CPU time, as the export's one-worker
// figure) so that its start-up is not counted.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/canvas_bench.h"
#include "bench/metal_bench.h"
#include "canvas/SketchView.h"
#include "canvas/psd.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/ns_paths.h"
#include "platform/metal/metal_execution.h"
#include "platform/foundation/im_device.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"

namespace {

constexpr uint32_t kW = 2048, kH = 1536;
constexpr size_t kPixels = size_t{kW} * kH;

// Paper: an opaque vertical shade with a fine grain every few pixels.
uint32_t paper(size_t x, size_t y) {
  const uint32_t v = uint32_t(200 + y * 40 / kH), grain = (x * 7 + y * 13) % 17 == 0 ? 6 : 0;
  return canvas_bench_premultiplied(255, v - grain, v - grain, uint32_t(190 + x * 30 / kW));
}

// Strokes: diagonal bands of dark ink with soft edges, clear between them.
uint32_t ink(size_t x, size_t y) {
  const size_t d = (x + 2 * y) % 160;
  if (d >= 24) return 0;
  const uint32_t a = d < 4 || d >= 20 ? 96 : 230;
  return canvas_bench_premultiplied(a, 30, uint32_t(20 + y * 60 / kH), 40);
}

// Swatches: half-clear flat colours in a grid, clear outside.
uint32_t swatch(size_t x, size_t y) {
  if (x / 128 % 3 != 1 || y / 96 % 2 != 0) return 0;
  return canvas_bench_premultiplied(128, uint32_t(x * 255 / kW), 160, uint32_t(y * 255 / kH));
}

struct Bench {
  std::shared_ptr<SketchView> canvas;
  std::string folder, path;
  // The straight-alpha pixels (0xAARRGGBB) the export hands the writer: the
  // layers, then the flattened drawing; and the same split into planes.
  std::vector<std::vector<uint32_t>> images;
  std::vector<std::vector<uint8_t>> planes;
  std::vector<char> fileBytes;
  Bench() {
    // The state is never destroyed (the canvas outlives the benchmarks);
    // its folder goes at exit.
    folder = canvas_bench_scratch("inkmoor-bench-psd-" + std::to_string(getpid()), kW, kH);
    canvas = SketchView::create();
    uint32_t (*const painters[])(size_t, size_t) = {paper, ink, swatch};
    std::vector<uint32_t> px(kPixels);
    for (uint32_t i = 0; i < 3; ++i) {
      for (size_t y = 0; y < kH; ++y)
        for (size_t x = 0; x < kW; ++x) px[y * kW + x] = painters[i](x, y);
      canvas->getLayer(i)->setBits(px.data(), CGRectMake(0, 0, kW, kH));
      addImage(*canvas->getLayer(i));
    }
    IMLayer flat(CGSizeMake(kW, kH), canvas->getLayer(0)->tileSize());
    std::vector<IMLayer*> layers = {canvas->getLayer(0).get(), canvas->getLayer(1).get(), canvas->getLayer(2).get()};
    canvas->compositor()->composite(3, layers.data(), flat, nullptr);
    addImage(flat);
    for (const auto& image : images)
      for (int shift : {16, 8, 0, 24}) {
        planes.emplace_back(kPixels);
        for (size_t i = 0; i < kPixels; ++i) planes.back()[i] = uint8_t(image[i] >> shift);
      }
    path = folder + "/drawing.psd";
    canvas->exportPSDFilename(path, nullptr);
    std::ifstream in(path, std::ios::binary);
    fileBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void addImage(IMLayer& layer) {
    images.emplace_back(kPixels);
    uint32_t* out = images.back().data();
    layer.exportRowsWithBlock([&](uint32_t row, const uint8_t* bgra) { std::memcpy(out + row * kW, bgra, kW * 4); },
                              false, false);
  }
};

Bench& bench() {
  static Bench* b = new Bench;
  return *b;
}

void BM_ExportPSD(benchmark::State& state) {
  Bench& b = bench();
  MTLSetWorkerCount(MTLBenchWorkers(state));
  for (auto _ : state)
    if (!b.canvas->exportPSDFilename(b.path, nullptr)) state.SkipWithError("the export failed");
  MTLSetWorkerCount(0);
  state.counters["file_MB"] = double(b.fileBytes.size()) / 1e6;
}

// The writer alone, fed the rows the export would hand it.
void BM_WriterAlone(benchmark::State& state) {
  Bench& b = bench();
  const std::string path = b.folder + "/writer.psd";
  for (auto _ : state) {
    psd* p = psd_create(path.c_str(), kW, kH, 3);
    for (size_t l = 0; l < 3; ++l) {
      psd_layer_begin(p, "layer", psd_blend_key(0), true, 1.0f);
      for (size_t y = 0; y < kH; ++y) psd_layer_row(p, b.images[l].data() + y * kW);
      psd_layer_end(p);
    }
    psd_composite_begin(p);
    for (size_t y = 0; y < kH; ++y) psd_composite_row(p, b.images[3].data() + y * kW);
    psd_composite_end(p);
    if (!psd_close(p)) state.SkipWithError("the writer failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.planes.size() * kPixels));
}

void BM_PackBitsPlanes(benchmark::State& state) {
  Bench& b = bench();
  std::vector<uint8_t> out(kW + kW / 128 + 1);
  size_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (const auto& plane : b.planes)
      for (size_t y = 0; y < kH; ++y) packed += psd_packbits(plane.data() + y * kW, kW, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.planes.size() * kPixels));
  state.counters["packed_MB"] = double(packed) / 1e6;
}

void BM_FwriteFileBytes(benchmark::State& state) {
  Bench& b = bench();
  const std::string path = b.folder + "/plain.bin";
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(b.fileBytes.data(), 1, b.fileBytes.size(), f) != b.fileBytes.size()) state.SkipWithError("fwrite");
    if (f) std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.fileBytes.size()));
}

// Each iteration starts Python, which times Image.open and load of the
// file in process CPU time (the decoder runs on one thread) and prints the
// seconds.
void BM_PilOpenAndDecode(benchmark::State& state) {
  Bench& b = bench();
  const std::string command = "/usr/bin/python3 -c 'import sys, time\nfrom PIL import Image\n"
                              "t = time.process_time()\nim = Image.open(sys.argv[1]); im.load()\n"
                              "print(time.process_time() - t, im.mode, im.size)' " +
                              b.path;
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    char line[128] = {}, mode[16] = {};
    double seconds = -1;
    const bool read = pipe && std::fgets(line, sizeof line, pipe);
    if (pipe) pclose(pipe);
    if (!read || std::sscanf(line, "%lf %15s", &seconds, mode) != 2 || std::string(mode) != "RGBA") {
      state.SkipWithError("PIL did not decode the file as RGBA");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

BENCHMARK(BM_ExportPSD)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ExportPSD)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriterAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PackBitsPlanes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FwriteFileBytes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PilOpenAndDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
