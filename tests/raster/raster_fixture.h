#pragma once
// Shared set-up for the pixel-buffer tests: the engine started on the
// device, GPU work executed at commit unless a test says otherwise.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/gpu_metal.h"
#include "tests/gpu/assertion_pattern.h"

class RasterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Level-0 bytes of a texture.
  static std::vector<uint8_t> texture_bytes(gpu_texture tex);
  static uint32_t live_textures();
};

