// Compute dispatches and blit passes.
#include <random>

#include "tests/metal/metal_fixture.h"

namespace {

// Runs compute kernels and blit passes on small resources and compares the results with values
// worked out on the CPU. Each test encodes into a command buffer, ends the encoder, commits, and
// waits before it reads anything, since the contents are settled only then. Kernels are found by
// name in the library, so a test with a kernel of its own registers it before asking for the
// function.
class ComputeBlitTest : public MetalTest {};

TEST_F(ComputeBlitTest, EachThreadOfEachGroupRunsOnce) {
  auto counts = device->newBufferWithLength(1024 * 4, MTLResourceStorageModeShared);
  auto pipe =
      device->newComputePipelineStateWithFunction(library->newFunctionWithName("t_count"), nullptr);
  ASSERT_TRUE(pipe);
  auto cb = queue->commandBuffer();
  auto enc = cb->computeCommandEncoder();
  enc->setComputePipelineState(pipe);
  enc->setBuffer(counts, 0, 0);
  enc->dispatchThreadgroups(MTLSizeMake(3, 1, 1), MTLSizeMake(256, 1, 1));
  enc->endEncoding();
  cb->commit();
  cb->waitUntilCompleted();
  const uint32_t* c = static_cast<const uint32_t*>(counts->contents());
  // 3 groups of 256 threads make 768 counters of exactly 1: a 0 there is a thread left out, a 2
  // one run twice. The 256 counters beyond must stay 0.
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(c[i], i < 768 ? 1u : 0u) << i;
}

TEST_F(ComputeBlitTest, KernelsReadBytesAndWriteTextures) {
  MTLRegisterKernelFunction("t_fill", [](const MTLThreadgroup& g) {
    float v = *g.args->buffer<float>(0);
    MTLTexture* out = g.args->texture(0);
    g.forEachThread([&](uint32_t x, uint32_t y, uint32_t) {
      // 2 x 2 groups of 16 x 16 cover 32 x 32 threads but the texture is 20 x 20, so threads past
      // its edge must not write.
      if (x < out->width() && y < out->height()) out->write(make_float4(v * (x + 1)), x, y);
    });
  });
  auto pipe =
      device->newComputePipelineStateWithFunction(library->newFunctionWithName("t_fill"), nullptr);
  auto tex =
      device->newTextureWithDescriptor(MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
          MTLPixelFormatR16Float, 20, 20, false));
  auto cb = queue->commandBuffer();
  auto enc = cb->computeCommandEncoder();
  enc->setComputePipelineState(pipe);
  float v = 0.5f;
  enc->setBytes(&v, 4, 0);
  enc->setTexture(tex, 0);
  enc->dispatchThreadgroups(MTLSizeMake(2, 2, 1), MTLSizeMake(16, 16, 1));
  v = 100.0f;  // bytes were copied at encoding time
  enc->endEncoding();
  cb->commit();
  cb->waitUntilCompleted();
  // Column 0 holds 0.5 * 1 and column 19 holds 0.5 * 20 = 10. Had the later 100 been read, they
  // would be 100 and 2000. Each texel lies in a second group, down or across.
  EXPECT_EQ(tex->read(0, 19)[0], 0.5f);
  EXPECT_EQ(tex->read(19, 0)[0], 10.0f);
}

TEST_F(ComputeBlitTest, CopiesWholeAndRectangles) {
  auto a =
      device->newTextureWithDescriptor(MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
          MTLPixelFormatBGRA8Unorm, 8, 8, false));
  auto b =
      device->newTextureWithDescriptor(MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
          MTLPixelFormatBGRA8Unorm, 8, 8, false));
  std::vector<uint8_t> px(256);
  // 8 x 8 pixels of 4 bytes are 256 bytes, each with a value of its own, so any misplaced byte
  // shows.
  for (int i = 0; i < 256; ++i) px[i] = static_cast<uint8_t>(i);
  a->replaceRegion(MTLRegionMake2D(0, 0, 8, 8), 0, px.data(), 32);
  auto cb = queue->commandBuffer();
  auto blit = cb->blitCommandEncoder();
  blit->copyFromTexture(a, b);
  // Must run after the whole copy, as it overwrites the last two pixels of the bottom row: bytes 7
  // * 32 + 6 * 4 = 248 to 255.
  blit->copyFromTexture(a, 0, 0, MTLOriginMake(0, 0, 0), MTLSizeMake(2, 1, 1), b, 0, 0,
                        MTLOriginMake(6, 7, 0));
  blit->endEncoding();
  cb->commit();
  cb->waitUntilCompleted();
  auto out = bytes(*b);
  for (int i = 0; i < 7 * 32 + 24; ++i) ASSERT_EQ(out[i], px[i]);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[7 * 32 + 24 + i], px[i]);
}

// Copies of every height, between two textures (tall ones in bands of
// rows, the largest shared with workers) and within one texture along its
// rows, leave each target byte as copied from what the source held before.
TEST_F(ComputeBlitTest, CopiesOfEveryHeightLandByteForByte) {
  constexpr size_t kW = 520, kH = 300;
  // The seed fixes the content, so failures repeat, and seeds 1 and 2 give target and source
  // different bytes.
  auto make = [&](uint32_t seed) {
    auto t = device->newTextureWithDescriptor(
        MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatBGRA8Unorm, kW, kH, false));
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(kW * kH * 4);
    for (uint8_t& b : px) b = static_cast<uint8_t>(rng());
    t->replaceRegion(MTLRegionMake2D(0, 0, kW, kH), 0, px.data(), kW * 4);
    return t;
  };
  // Several rectangles end at the target's last row, such as 267 + 33 = 300. The two within one
  // texture overlap themselves, one moving right by 3 and one left by 7, so copying in a single
  // fixed direction would read bytes already overwritten in one of them.
  struct Copy {
    bool within;  // the source is the target
    size_t sx, sy, w, h, dx, dy;
  } copies[] = {
      {false, 0, 0, 5, 1, 3, 7},      {false, 4, 2, 17, 32, 9, 100}, {false, 1, 0, 30, 33, 0, 267},
      {false, 0, 5, 64, 95, 400, 3}, {false, 0, 0, kW, kH, 0, 0},   {false, 2, 0, 512, 290, 7, 9},
      {true, 0, 10, 50, 70, 3, 10},  {true, 9, 40, 60, 40, 2, 40},
  };
  for (const Copy& c : copies) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (c.within ? " within" : " between"));
    auto target = make(1);
    auto source = c.within ? target : make(2);
    // Taken before the copy: within one texture the source changes as it is copied, and the
    // expected bytes must come from the old content.
    const std::vector<uint8_t> from = bytes(*source);
    // Starts from the target's own bytes, so that anything written outside the rectangle fails as
    // well.
    std::vector<uint8_t> want = bytes(*target);
    for (size_t y = 0; y < c.h; ++y)
      std::copy_n(&from[((c.sy + y) * kW + c.sx) * 4], c.w * 4, &want[((c.dy + y) * kW + c.dx) * 4]);
    auto cb = queue->commandBuffer();
    auto blit = cb->blitCommandEncoder();
    blit->copyFromTexture(source, 0, 0, MTLOriginMake(c.sx, c.sy, 0), MTLSizeMake(c.w, c.h, 1), target, 0, 0,
                          MTLOriginMake(c.dx, c.dy, 0));
    blit->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    EXPECT_TRUE(bytes(*target) == want);
  }
}

TEST_F(ComputeBlitTest, MipGenerationAveragesBoxes) {
  auto t = device->newTextureWithDescriptor(
      MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatR8Unorm, 4, 2, true));
  // 4 x 2, 2 x 1 and 1 x 1.
  ASSERT_EQ(t->mipmapLevelCount(), 3u);
  uint8_t px[8] = {0, 100, 200, 255, 40, 60, 0, 1};
  t->replaceRegion(MTLRegionMake2D(0, 0, 4, 2), 0, px, 4);
  auto cb = queue->commandBuffer();
  auto blit = cb->blitCommandEncoder();
  blit->generateMipmapsForTexture(t);
  blit->endEncoding();
  cb->commit();
  cb->waitUntilCompleted();
  uint8_t l1[2], l2[1];
  t->getBytes(l1, 2, MTLRegionMake2D(0, 0, 2, 1), 1);
  // Level 1 is a single row, so the box for level 2 spans just its two texels.
  t->getBytes(l2, 1, MTLRegionMake2D(0, 0, 1, 1), 2);
  EXPECT_EQ(l1[0], 50);   // (0 + 100 + 40 + 60) / 4
  EXPECT_EQ(l1[1], 114);  // (200 + 255 + 0 + 1) / 4 = 114
  EXPECT_EQ(l2[0], 82);   // (50 + 114) / 2 -> 82
}

}  // namespace
