#pragma once
// Shared set-up for the software GPU tests: a device and queue, synchronous
// execution, a few registered shader functions and helpers for drawing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/metal/metal.h"

// Vertex record of the test vertex function: NDC position, then six
// varyings (u, v, r, g, b, a).
struct TestVertex {
  float x, y, u, v, r, g, b, a;
};

// Registers "t_vs" (TestVertex from vertex buffer 0, plus an optional
// float2 NDC offset per instance from vertex buffer 2 when bytes 3 say so),
// "t_color_fs" (the colour varyings), "t_tex_fs" (texture 0 with sampler 0
// at u, v), "t_halve_fs" (destination x 0.5), "t_const_fs" (specialised by
// Bool "invert" and Int "level") and the kernel "t_count".
void registerTestShaders();

class MetalTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::shared_ptr<MTLTexture> makeTexture(MTLPixelFormat format, size_t w, size_t h,
                                          size_t samples = 1,
                                          MTLStorageMode storage = MTLStorageModeShared);
  // blend: -1 off, 0 add, 1 alpha, 2 premultiplied.
  std::shared_ptr<MTLRenderPipelineState> makePipeline(
      const char* fs, MTLPixelFormat format, int blend, size_t samples = 1,
      MTLColorWriteMask mask = MTLColorWriteMaskAll,
      MTLPixelFormat stencil = MTLPixelFormatInvalid, const char* vs = "t_vs");
  // Two triangles covering the pixel rectangle (x, y, w, h) of a w x h target
  // with the colour c and uv 0..1 over the rectangle.
  static std::vector<TestVertex> quad(float x, float y, float w, float h, float tw, float th,
                                      float4 c);
  // Runs one render pass on `target` and commits it (synchronously).
  void renderPass(const MTLRenderPassDescriptor& desc,
                  const std::function<void(MTLRenderCommandEncoder&)>& encode);
  void drawVertices(MTLRenderCommandEncoder& enc, const std::vector<TestVertex>& v,
                    size_t instances = 1);
  std::vector<uint8_t> bytes(const MTLTexture& t);

  std::shared_ptr<MTLDevice> device;
  std::shared_ptr<MTLCommandQueue> queue;
  std::shared_ptr<MTLLibrary> library;
};
