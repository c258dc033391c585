// Images turned into pixel buffers, and the pattern tools.
#include <cstdlib>
#include <ctime>
#include <vector>

#include "gpu/gpu_int.h"
#include "gpu/im_cocoa.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/metal/metal_execution.h"
#include "platform/uikit/UIImage.h"
#include "raster/im_cocoa_images.h"
#include "tests/raster/raster_fixture.h"

namespace {

using ImageBuffers = RasterTest;
using PatternTools = RasterTest;

// Top half red, bottom half blue (rows top first).
std::shared_ptr<UIImage> two_band_image(size_t w, size_t h, CGFloat scale = 1) {
  std::vector<uint32_t> px(w * h);
  // The halves split at h / 2 rounded down, so with an odd height the extra row is blue: 5 rows
  // give 2 red and 3 blue.
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) px[y * w + x] = y < h / 2 ? 0xFFFF0000 : 0xFF0000FF;
  }
  return UIImage::imageWithCGImage(cg_image_from_native(std::move(px), w, h, true), scale);
}

uint32_t pixel_at(const CGContextRef& c, size_t x, size_t y) {
  // Rows are found by the context's own stride, since they may be padded beyond w * 4 bytes.
  const auto* row = static_cast<const uint8_t*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
  return reinterpret_cast<const uint32_t*>(row)[x];
}

TEST_F(ImageBuffers, ImageIsDrawnUprightIntoACpuBuffer) {
  auto buffer = im_buffer_from_image(two_band_image(8, 6), false);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->memory(), IMGraphicsBufferMemoryShared);
  CGContextRef c = buffer->lock();
  EXPECT_EQ(pixel_at(c, 3, 0), 0xFFFF0000u);  // memory row 0 is the image's top
  EXPECT_EQ(pixel_at(c, 3, 5), 0xFF0000FFu);
  buffer->unlockModified(false);
}

TEST_F(ImageBuffers, GpuBufferHoldsAMipmappedCopy) {
  auto buffer = im_buffer_from_image(two_band_image(8, 6), true);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->memory(), IMGraphicsBufferMemoryGpu);
  EXPECT_EQ(buffer->options(), IMGraphicsBufferOptionGpuOnly | IMGraphicsBufferOptionMipmapped);
  gpu_texture_desc d;
  gpu_texture_get_desc(buffer->gpuTexture(), &d);
  EXPECT_EQ(d.format, gpu_format_rgba8unorm);
  EXPECT_EQ(d.mips, uint32_t(gpu_calc_mip_count(8, 6)));
  // Guards the comparison above, which would also hold if both counts were 1.
  EXPECT_GT(d.mips, 1u);
  // The lock reads the texture back, so these two corners show what the GPU copy holds, not the
  // source image.
  CGContextRef c = buffer->lock();
  EXPECT_EQ(pixel_at(c, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(pixel_at(c, 7, 5), 0xFF0000FFu);
  buffer->unlockModified(false);
}

TEST_F(ImageBuffers, OversizedImageIsScaledToTheLargestTexture) {
  // 20000 × 10000 points (scale 1/4 keeps the test's own memory small).
  auto image = two_band_image(5000, 2500, 0.25);
  // The size is in points: 5000 pixels at scale 0.25 make 20000.
  ASSERT_EQ(image->size().width, 20000);
  auto buffer = im_buffer_from_image(image, false);
  ASSERT_TRUE(buffer);
  // Both sides shrink by the same factor, 16384 / 20000 = 0.8192, which turns the height of 10000
  // into 8192. The bands then meet at row 4096, far from both rows sampled below.
  EXPECT_EQ(buffer->size().width, 16384);
  EXPECT_EQ(buffer->size().height, 8192);
  CGContextRef c = buffer->lock();
  EXPECT_EQ(pixel_at(c, 100, 10), 0xFFFF0000u);
  EXPECT_EQ(pixel_at(c, 16000, 8000), 0xFF0000FFu);
  buffer->unlockModified(false);
}

TEST_F(ImageBuffers, TextureThatCannotBeMadeGivesNil) {
  uint32_t before = live_textures();
  im_set_texture_memory_limit(1024);
  auto buffer = im_buffer_from_image(two_band_image(64, 64), true);
  // Set back before the checks, so the small limit does not carry over into later tests.
  im_set_texture_memory_limit(0);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(live_textures(), before);
}

TEST_F(ImageBuffers, CallerErrorsStopTheProgram) {
  // This style starts the test program afresh for the child process instead of running on from a
  // bare fork, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(im_buffer_from_image(nullptr, false), assertion("image != nullptr"));
  auto empty = UIImage::imageWithCGImage(cg_image_from_native({0}, 1, 1, true), 1);
  ASSERT_TRUE(empty);
}

TEST_F(PatternTools, ContrastFactor) {
  // The scale is not symmetric: −1 divides the contrast by four while +1 just doubles it, and 0
  // leaves it unchanged.
  EXPECT_FLOAT_EQ(im_pattern_contrast_factor(-1), 0.25f);
  EXPECT_FLOAT_EQ(im_pattern_contrast_factor(1), 2.0f);
  EXPECT_FLOAT_EQ(im_pattern_contrast_factor(0), 1.0f);
}

TEST_F(PatternTools, PrepMakesAGrayMipmappedTexture) {
  // Unlike im_buffer_from_image, which stops the program, a null image here gives a null result.
  EXPECT_EQ(im_pattern_prep(nullptr, false, 0, 0), nullptr);
  auto tex = im_pattern_prep(two_band_image(20, 10), false, 0, 0);
  ASSERT_TRUE(tex);
  // The prepared texture may still be in the making on the GPU, so the test waits before reading
  // it.
  MTLWaitUntilIdle();
  EXPECT_EQ(tex->size().width, 20);
  gpu_texture_desc d;
  gpu_texture_get_desc(tex->gpuTexture(), &d);
  EXPECT_EQ(d.format, gpu_format_r8unorm);
  EXPECT_EQ(d.mips, uint32_t(gpu_calc_mip_count(20, 10)));
  std::vector<uint8_t> bytes = texture_bytes(tex->gpuTexture());
  // At one byte per pixel, 9 * 20 is the first pixel of the last row; red and blue must come out
  // as different greys.
  EXPECT_NE(bytes[0], bytes[9 * 20]);  // the two bands stay apart
}

TEST_F(PatternTools, FlipMirrorsAndLeavesItsInputAlone) {
  std::vector<uint8_t> level(4 * 2);
  // The values 0, 30 … 210 are all different, so a pixel in the wrong place shows.
  for (int i = 0; i < 8; ++i) level[i] = uint8_t(i * 30);
  const uint8_t* levels[] = {level.data()};
  auto input = std::make_shared<IMTexture>(levels, 1, 4, 2, false);
  auto none = im_pattern_flip(input, 0);
  auto both = im_pattern_flip(input, 3);
  MTLWaitUntilIdle();
  EXPECT_EQ(texture_bytes(input->gpuTexture()), level);
  EXPECT_EQ(texture_bytes(none->gpuTexture()), level);
  // Mirroring both ways is a half turn, which is the same as reversing the bytes: the first row
  // becomes 210, 180, 150, 120.
  std::vector<uint8_t> turned(level.rbegin(), level.rend());
  EXPECT_EQ(texture_bytes(both->gpuTexture()), turned);
}

TEST_F(PatternTools, SeamlessReseedsTheGeneratorWithTheTime) {
  std::vector<uint8_t> level(16 * 16, 90);
  const uint8_t* levels[] = {level.data()};
  auto input = std::make_shared<IMTexture>(levels, 1, 16, 16, true);
  // The seed is a time in whole seconds somewhere between before and after, so the loop below
  // tries every second in that span.
  std::time_t before = std::time(nullptr);
  auto out = im_pattern_make_seamless(input);
  // Drawn straight after the call, before anything else can take a number from the shared
  // generator.
  int next = std::rand();
  std::time_t after = std::time(nullptr);
  ASSERT_TRUE(out);
  bool matched = false;
  for (std::time_t t = before; t <= after; ++t) {
    std::srand(unsigned(t));
    std::rand();  // the offset's draw
    matched = matched || std::rand() == next;
  }
  EXPECT_TRUE(matched);
  // For this texture equalize hands back the same object, not a copy.
  EXPECT_EQ(im_pattern_equalize(input), input);
}

}  // namespace
