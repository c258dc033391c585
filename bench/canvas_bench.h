#pragma once
// Shared by the canvas benchmarks: the calling thread becomes the main
// thread, the files go to a container folder under the temporary folder,
// and the main screen is a pad's of w x h pixels (scale 2), so that a new
// canvas has that size; and pixman compositing layers over white, the
// one-thread reference of a whole-canvas composite.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "canvas/SketchView.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_paths.h"
#include "raster/IMLayer.h"

// The container folder, "<temporary folder>/<name>".
inline std::string canvas_bench_start(const std::string& name, uint32_t w, uint32_t h) {
  im_set_main_thread();
  const std::string home = (std::filesystem::temp_directory_path() / name).string();
  ns_container_set_path(home);
  ImDeviceProfile profile = im_device_pad_pro();
  profile.screenWidth = w / 2;
  profile.screenHeight = h / 2;
  profile.screenScale = 2;
  im_device_set_profile(profile);
  return home;
}

// canvas_bench_start, and the container folder made now and removed at
// exit (the benchmark's state lives until then).
inline std::string canvas_bench_scratch(const std::string& name, uint32_t w, uint32_t h) {
  static std::string folder;
  folder = canvas_bench_start(name, w, h);
  std::filesystem::create_directories(folder);
  std::atexit([] { std::filesystem::remove_all(folder); });
  return folder;
}

inline uint32_t canvas_bench_premultiplied(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
}

// Layer i of a drawing `height` pixels tall: bands of ink at its own angle
// and colour with soft edges, clear between them (about a sixth painted).
inline uint32_t canvas_bench_band(uint32_t i, size_t x, size_t y, uint32_t height) {
  const size_t d = (x * (i + 1) + y * (5 - i)) / (i + 2) % 150;
  if (d >= 24) return 0;
  const uint32_t a = d < 4 || d >= 20 ? uint32_t(40 + d * 10) : 235;
  return canvas_bench_premultiplied(a, 40 * i + 20, uint32_t(30 + y * 120 / height), uint32_t(200 - 30 * i));
}

// Paints layer i of `canvas` (w x h) with canvas_bench_band.
inline void canvas_bench_paint_bands(SketchView& canvas, uint32_t i, uint32_t w, uint32_t h) {
  std::vector<uint32_t> px(size_t{w} * h);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) px[y * w + x] = canvas_bench_band(i, x, y, h);
  canvas.getLayer(i)->setBits(px.data(), CGRectMake(0, 0, w, h));
}

// The reference writer: straight RGBA rows, top first, as a PNG at
// libpng's default settings.
inline bool canvas_bench_write_png(const std::string& path, const uint8_t* rgba, uint32_t w, uint32_t h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < h; ++y) png_write_row(png, rgba + size_t(y) * w * 4);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// A new canvas of w x h pixels, after canvas_bench_start.
inline std::shared_ptr<SketchView> CanvasBenchCreate(const std::string& folder, uint32_t width, uint32_t height) {
  canvas_bench_start(folder, width, height);
  return SketchView::create();
}

// Fills `target` white, then composites each layer (premultiplied BGRA)
// OVER it, once per iteration.
inline void CanvasBenchPixmanOverWhite(benchmark::State& state, std::vector<std::vector<uint32_t>>& layers,
                                       uint32_t* target, uint32_t width, uint32_t height) {
  const int w = int(width), h = int(height), stride = w * 4;
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, target, stride);
  std::vector<pixman_image_t*> src;
  for (auto& px : layers) src.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, px.data(), stride));
  const pixman_color_t white{0xffff, 0xffff, 0xffff, 0xffff};
  pixman_image_t* fill = pixman_image_create_solid_fill(&white);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, fill, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    for (pixman_image_t* s : src) pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    benchmark::ClobberMemory();
  }
  for (pixman_image_t* s : src) pixman_image_unref(s);
  pixman_image_unref(fill);
  pixman_image_unref(dst);
}
