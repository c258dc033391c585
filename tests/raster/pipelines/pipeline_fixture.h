#pragma once
// Set-up for the raster pipeline tests: the GPU layer with synchronous
// execution and the engine's pre-warm, plus texture tools.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gpu/gpu_metal.h"

// A regular expression that matches an assertion report of `text`.
std::string assertion_of(const std::string& text);

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static gpu_texture texture(gpu_format format, uint32_t w, uint32_t h, bool multisample = false);
  // A texture whose every pixel holds `pixel` (one pixel's bytes).
  static gpu_texture filled(gpu_format format, uint32_t w, uint32_t h,
                            const std::vector<uint8_t>& pixel);
  static std::vector<uint8_t> bytes(gpu_texture tex);
  // Channel values of pixel (x, y) of a half-float texture.
  static std::vector<float> halfs(gpu_texture tex, uint32_t x, uint32_t y);
  // Runs `draw` in a render pass on `target` (resolving into `resolve` when
  // given) and waits for it.
  static void render(gpu_texture target, gpu_load load,
                     const std::function<void(gpu_encoder)>& draw,
                     gpu_texture resolve = gpu_texture{0});
};
