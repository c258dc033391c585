#pragma once
// Shared set-up for the GPU layer's tests: the layer on the default device,
// synchronous GPU execution, and helpers that move the frame count on.
#include <gtest/gtest.h>

#include "gpu/gpu_int.h"
#include "tests/gpu/assertion_pattern.h"

// Registers the test shaders "gpu_test_vs" (position from a float2 at
// vertex buffer 1) and "gpu_test_fs" (solid colour from fragment bytes 0,
// with an Int constant "level" that is ignored).
void register_gpu_test_shaders();

class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sets the layer up afresh on a new device: every pool back to its
  // initial size. No object of the layer may be alive.
  static void reset_layer();
  // Begins and commits n empty command buffers.
  static void advance_frames(int n);
  // Binds the buffer to a render pass in a command buffer of its own (which
  // raises the frame by one); returns the frame of that binding.
  static uint64_t bind_in_new_frame(gpu_buffer buf);
  static gpu_texture make_texture(gpu_format format, uint32_t w, uint32_t h, uint32_t mips = 1,
                                  bool render_target = true);
  // A shader of the named library function, without constants.
  static gpu_shader shader(const char* name);
  // A pipeline of the test shaders onto 8-bit colour; the shaders are the
  // caller's to destroy.
  static gpu_pipeline_desc test_pipeline(uint32_t blend);
  static void destroy_shaders(const gpu_pipeline_desc& d);
  // Two triangles over the whole target as gpu_test_vs reads them.
  static gpu_buffer whole_target_triangles();
};
