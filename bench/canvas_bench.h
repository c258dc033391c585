#pragma once
// Shared by the canvas benchmarks: the calling thread becomes the main
// thread, the files go to a container folder under the temporary folder,
// and the main screen is a pad's of w x h pixels (scale 2), so that a new
// canvas has that size; and pixman compositing layers over white, the
// one-thread reference of a whole-canvas composite.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "canvas/SketchView.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_paths.h"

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
