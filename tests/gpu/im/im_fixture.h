#pragma once
// Shared set-up for the engine helper tests: the GPU layer on the default
// device with synchronous execution, the pre-warmed helpers, and small
// texture tools.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gpu/gpu_int.h"
#include "gpu/im.h"
#include "gpu/im_caches.h"

// A regular expression that matches an assertion report of `text`.
std::string assertion(const std::string& text);

class ImTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static gpu_texture texture(gpu_format format, uint32_t w, uint32_t h);
  // A texture whose every pixel holds `bytes` (one pixel's bytes).
  static gpu_texture filled(gpu_format format, uint32_t w, uint32_t h,
                            const std::vector<uint8_t>& pixel);
  static std::vector<uint8_t> bytes(gpu_texture tex);
  // Pixel (x, y) of a half-float texture as floats.
  static std::vector<float> halfs(gpu_texture tex, uint32_t x, uint32_t y);
  // Runs `draw` in a render pass on `target` and waits for it.
  static void render(gpu_texture target, gpu_load load,
                     const std::function<void(gpu_encoder)>& draw);
  static void compute(const std::function<void(gpu_encoder)>& work);
  static void with_cmdbuf(const std::function<void(gpu_cmdbuf)>& work);
};
