// The layer's file forms on a canvas of 2048 × 1536: the PNG save next to
// libpng writing the same straight-alpha rows alone (level 1, Sub filter),
// and a tiled autosave of 48 dirty tiles (LZ4) next to LZ4 compressing the
// same tile bytes alone.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gpu/im_cocoa.h"
#include "platform/metal/metal_execution.h"
#include "raster/IMIdManager.h"
#include "raster/IMLayer.h"

namespace {

namespace fs = std::filesystem;
const CGSize kCanvas = CGSizeMake(2048, 1536);

void start() {
  static bool started = [] {
    im_cocoa_retain();
    MTLSetSynchronousExecution(true);
    return true;
  }();
  (void)started;
}

// A painted-looking layer: smooth ramps with noise, alpha varying.
std::vector<uint32_t> picture() {
  std::vector<uint32_t> px(size_t(kCanvas.width) * size_t(kCanvas.height));
  uint32_t seed = 12345;
  for (size_t y = 0; y < size_t(kCanvas.height); y++) {
    for (size_t x = 0; x < size_t(kCanvas.width); x++) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t a = 128 + (x + y) % 128, n = seed >> 29;
      const uint32_t r = (x / 8 + n) % 256 * a / 255, g = (y / 6) % 256 * a / 255, b = (x + y) / 16 % 256 * a / 255;
      px[y * size_t(kCanvas.width) + x] = b | g << 8 | r << 16 | a << 24;
    }
  }
  return px;
}

IMLayer& paintedLayer() {
  static IMLayer* layer = [] {
    auto* l = new IMLayer(kCanvas, 256);
    const auto px = picture();
    l->setBits(px.data(), CGRectMake(0, 0, kCanvas.width, kCanvas.height));
    return l;
  }();
  return *layer;
}

fs::path scratch(const char* name) { return fs::temp_directory_path() / name; }

void BM_LayerPngSave(benchmark::State& state) {
  start();
  IMLayer& layer = paintedLayer();
  const std::string path = scratch("inkmoor-bench-layer.png").string();
  for (auto _ : state) benchmark::DoNotOptimize(layer.pngSave(path, false, [](float) {}, false));
  state.counters["bytes"] = double(fs::file_size(path));
  fs::remove(path);
}
BENCHMARK(BM_LayerPngSave)->Unit(benchmark::kMillisecond);

// Reference: libpng alone, rows already straight RGBA in memory.
void BM_LibpngRowsLevel1Sub(benchmark::State& state) {
  start();
  const uint32_t w = uint32_t(kCanvas.width), h = uint32_t(kCanvas.height);
  std::vector<uint8_t> rows(size_t(w) * h * 4);
  paintedLayer().exportRowsWithBlock(
      [&](uint32_t n, const uint8_t* row) { std::copy_n(row, size_t(w) * 4, rows.data() + size_t(n) * w * 4); },
      true, true);
  const std::string path = scratch("inkmoor-bench-ref.png").string();
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < h; y++) png_write_row(png, rows.data() + size_t(y) * w * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
  }
  state.counters["bytes"] = double(fs::file_size(path));
  fs::remove(path);
}
BENCHMARK(BM_LibpngRowsLevel1Sub)->Unit(benchmark::kMillisecond);

void BM_TiledSave48DirtyTilesLz4(benchmark::State& state) {
  start();
  IMLayer& layer = paintedLayer();
  const fs::path folder = scratch("inkmoor-bench-tiles");
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (uint32_t y = 0; y < 6; y++)
      for (uint32_t x = 0; x < 8; x++) layer.getTileX(x, y)->setTileId(0);
    IMIdManager ids;
    NSAny mapping = NSAny::dictionary();
    state.ResumeTiming();
    benchmark::DoNotOptimize(layer.tiledSaveTo(folder.string(), 0, mapping, 2, ids));
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_TiledSave48DirtyTilesLz4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: LZ4 alone over the same 48 tiles of bytes, on one thread.
void BM_Lz4Alone48Tiles(benchmark::State& state) {
  start();
  IMLayer& layer = paintedLayer();
  std::vector<std::vector<char>> tiles;
  for (uint32_t y = 0; y < 6; y++) {
    for (uint32_t x = 0; x < 8; x++) {
      std::vector<uint32_t> px(256 * 256);
      layer.getBitsInRect(CGRectMake(x * 256, y * 256, 256, 256), px.data());
      tiles.emplace_back(reinterpret_cast<char*>(px.data()), reinterpret_cast<char*>(px.data()) + px.size() * 4);
    }
  }
  std::vector<char> out(size_t(LZ4_compressBound(256 * 256 * 4)));
  for (auto _ : state)
    for (const auto& t : tiles)
      benchmark::DoNotOptimize(LZ4_compress_default(t.data(), out.data(), int(t.size()), int(out.size())));
}
BENCHMARK(BM_Lz4Alone48Tiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
