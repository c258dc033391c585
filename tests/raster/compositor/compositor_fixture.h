#pragma once
// Engine started, GPU work executed at commit; helpers to read pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gpu/gpu_metal.h"
#include "gpu/im_cocoa.h"
#include "platform/metal/metal_execution.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_cocoa_retain();
    MTLSetSynchronousExecution(true);
  }
  void TearDown() override {
    MTLSetSynchronousExecution(false);
    MTLWaitUntilIdle();
  }
  static std::vector<uint8_t> read(gpu_texture tex, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                   uint32_t bpp) {
    std::vector<uint8_t> out(size_t(w) * h * bpp);
    gpu_texture_read_rect(tex, x, y, w, h, out.data());
    return out;
  }
  static uint8_t r8(gpu_texture tex, uint32_t x, uint32_t y) { return read(tex, x, y, 1, 1, 1)[0]; }
  static std::vector<uint8_t> bgra(gpu_texture tex, uint32_t x, uint32_t y) {
    return read(tex, x, y, 1, 1, 4);
  }
};

#define EXPECT_BGRA_NEAR(px, b, g, r, a)    \
  do {                                      \
    const std::vector<uint8_t> p_ = (px);   \
    EXPECT_NEAR(p_[0], (b), 1) << "blue";   \
    EXPECT_NEAR(p_[1], (g), 1) << "green";  \
    EXPECT_NEAR(p_[2], (r), 1) << "red";    \
    EXPECT_NEAR(p_[3], (a), 1) << "alpha";  \
  } while (0)
