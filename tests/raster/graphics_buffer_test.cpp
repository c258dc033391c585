// Pixel buffers: where the pixels live, when they are copied, and waiting
// for the GPU before CPU access.
#include <cstring>
#include <thread>

#include "platform/cg/cg_bitmap_context.h"
#include "platform/dispatch/run_loop.h"
#include "platform/metal/MTLBuffer.h"
#include "platform/metal/MTLTexture.h"
#include "platform/metal/metal_execution.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "raster/IMGraphicsBuffer.h"
#include "tests/raster/raster_fixture.h"

namespace {

using GraphicsBuffer = RasterTest;

// Reads a native pixel as one 0xAARRGGBB word. The callers pass the context that lock() returned
// and unlock after the read.
uint32_t first_pixel(const CGContextRef& c) { return *static_cast<const uint32_t*>(CGBitmapContextGetData(c)); }

// The clear gets a command buffer of its own, committed before returning. With asynchronous
// execution the GPU may not have run it yet at that point, which the tests that close the GPU gate
// rely on.
void clear_to(IMGraphicsBuffer& b, CGFloat r, CGFloat g, CGFloat bl, CGFloat a) {
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("test clear");
  b.clearWithColor(UIColor::colorWithRed(r, g, bl, a), cmds);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
}

// Proves the sharing in two ways: both sides report the same address, and a write from either side
// is seen by the other while both dirty flags stay off.
TEST_F(GraphicsBuffer, SharedBufferIsOneMemoryForBothSides) {
  IMGraphicsBuffer b(CGSizeMake(10, 4), 0);
  EXPECT_EQ(b.memory(), IMGraphicsBufferMemoryShared);
  CGContextRef c = b.lock();
  ASSERT_TRUE(c);
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 10, 4));
  // Passing false although red was just painted makes no difference here, because there is no
  // second copy to bring up to date. With a GPU-only buffer the same call would leave the texture
  // old.
  b.unlockModified(false);

  gpu_texture tex = b.gpuTexture();
  std::shared_ptr<MTLTexture> native = gpu_texture_get_native(tex);
  ASSERT_TRUE(native->buffer());
  EXPECT_EQ(native->buffer()->contents(), CGBitmapContextGetData(c));
  EXPECT_EQ(texture_bytes(tex)[2], 255);  // red seen by the GPU with no upload
  EXPECT_FALSE(b.cpuDirty());
  EXPECT_FALSE(b.gpuDirty());

  clear_to(b, 0, 0, 1, 1);
  EXPECT_EQ(first_pixel(b.lock()), 0xFF0000FFu);  // and the GPU's blue with no readback
  b.unlockModified(false);
  EXPECT_EQ(b.memory(), IMGraphicsBufferMemoryShared);
  EXPECT_TRUE(b.gpuBuffer().id);
}

// Ten one-byte pixels would fill 10 bytes, yet a row takes 16. Code that walks the rows must step
// by the stride and not by the width.
TEST_F(GraphicsBuffer, SharedRowsFollowTheLinearTextureAlignment) {
  IMGraphicsBuffer gray(CGSizeMake(10, 3), IMGraphicsBufferOptionSingleChannel);
  uint32_t stride = 0;
  void* bits = gray.lockBitsWithStride(&stride);
  EXPECT_TRUE(bits);
  EXPECT_EQ(stride, 16u);
  EXPECT_TRUE(gray.isLocked());
  gray.unlockBits();
  EXPECT_FALSE(gray.isLocked());
  EXPECT_EQ(CGBitmapContextGetBytesPerRow(gray.lock()), 16u);
  gray.unlockModified(false);
}

TEST_F(GraphicsBuffer, HighPrecisionAllocatesNothingUntilTheTexture) {
  for (uint64_t options : {IMGraphicsBufferOptionHighPrecision,
                           IMGraphicsBufferOptionHighPrecision | IMGraphicsBufferOptionSingleChannel,
                           IMGraphicsBufferOptionHighPrecisionColor}) {
    // Counted afresh for each option set, so the check measures this buffer's own texture.
    uint32_t before = live_textures();
    IMGraphicsBuffer b(CGSizeMake(8, 8), options);
    EXPECT_EQ(b.memory(), IMGraphicsBufferMemoryNone);
    EXPECT_EQ(live_textures(), before);
    gpu_texture tex = b.gpuTexture();
    EXPECT_EQ(b.memory(), IMGraphicsBufferMemoryGpu);
    EXPECT_EQ(live_textures(), before + 1);
    gpu_texture_desc d;
    gpu_texture_get_desc(tex, &d);
    EXPECT_EQ(d.format, IMGraphicsBuffer::gpuFormatForOptions(options));
    // A texture made on demand must read as zero. ASSERT stops at the first wrong byte instead of
    // reporting every one.
    for (uint8_t byte : texture_bytes(tex)) ASSERT_EQ(byte, 0);
  }
}

TEST_F(GraphicsBuffer, FormatsFollowTheOptionBits) {
  // How the values combine: 64 gives sRGB and wins over 1 (65); 1 gives one 8-bit channel and wins
  // over 4 (5); 2 counts together with 1 (3 is r16f) but alone leaves rgba8unorm; 4 alone gives
  // rgba16f.
  struct Case {
    uint64_t options;
    gpu_format format;
  } cases[] = {{0, gpu_format_rgba8unorm},
               {64, gpu_format_rgba8unorm_srgb},
               {65, gpu_format_rgba8unorm_srgb},
               {1, gpu_format_r8unorm},
               {3, gpu_format_r16f},
               {2, gpu_format_rgba8unorm},
               {4, gpu_format_rgba16f},
               {5, gpu_format_r8unorm}};
  for (const Case& c : cases) EXPECT_EQ(IMGraphicsBuffer::gpuFormatForOptions(c.options), c.format) << c.options;
}

TEST_F(GraphicsBuffer, ClearWithColorThenLockReadsTheColourBack) {
  IMGraphicsBuffer b(CGSizeMake(4, 4), IMGraphicsBufferOptionGpuOnly);
  EXPECT_EQ(b.memory(), IMGraphicsBufferMemoryGpu);
  clear_to(b, 1, 0, 0, 1);
  // The clear ran on the texture, so the CPU side is now behind. The lock() below reads the pixels
  // back, which moves the buffer from Gpu to Cpu memory and drops the flag.
  EXPECT_TRUE(b.cpuDirty());
  EXPECT_EQ(first_pixel(b.lock()), 0xFFFF0000u);
  b.unlockModified(false);
  EXPECT_EQ(b.memory(), IMGraphicsBufferMemoryCpu);
  EXPECT_FALSE(b.cpuDirty());

  // Now with a bitmap copy in place: the next clear is read back too.
  clear_to(b, 0, 1, 0, 1);
  EXPECT_EQ(first_pixel(b.lock()), 0xFF00FF00u);
  b.unlockModified(false);
}

TEST_F(GraphicsBuffer, UploadsOnlyAfterAModifyingUnlock) {
  IMGraphicsBuffer b(CGSizeMake(4, 4), IMGraphicsBufferOptionGpuOnly);
  clear_to(b, 1, 0, 0, 1);
  CGContextRef c = b.lock();
  CGContextSetRGBFillColor(c, 0, 1, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 4, 4));
  // The argument, not the drawing, decides whether an upload follows. With false the green stays
  // in the bitmap and the texture keeps its red.
  b.unlockModified(false);
  EXPECT_EQ(texture_bytes(b.gpuTexture())[2], 255);  // still red: nothing uploaded

  // Nothing is drawn in this lock; the true alone marks the bitmap as newer. The upload waits
  // until gpuTexture() asks for the texture, and that call clears the flag.
  b.lock();
  b.unlockModified(true);
  EXPECT_TRUE(b.gpuDirty());
  std::vector<uint8_t> bytes = texture_bytes(b.gpuTexture());
  EXPECT_EQ(bytes[1], 255);  // green uploaded
  EXPECT_EQ(bytes[2], 0);
  EXPECT_FALSE(b.gpuDirty());
}

TEST_F(GraphicsBuffer, ClearOfACpuBufferClearsOnlyTheBitmap) {
  IMGraphicsBuffer b(CGSizeMake(4, 4), IMGraphicsBufferOptionGpuOnly);
  clear_to(b, 1, 1, 1, 1);
  // The lock moves the buffer to Cpu memory and the modifying unlock leaves it gpuDirty. clear()
  // must drop that mark too, or the gpuTexture() call at the end would upload the zeros over the
  // white.
  b.lock();
  b.unlockModified(true);
  b.clear();
  EXPECT_FALSE(b.cpuDirty());
  EXPECT_FALSE(b.gpuDirty());
  EXPECT_EQ(first_pixel(b.lock()), 0u);
  b.unlockModified(false);
  EXPECT_EQ(texture_bytes(b.gpuTexture())[0], 255);  // the texture copy kept its white
}

TEST_F(GraphicsBuffer, HighPrecisionGrayReadsBackTheHalfFloatBytes) {
  IMGraphicsBuffer b(CGSizeMake(2, 2), IMGraphicsBufferOptionSingleChannel | IMGraphicsBufferOptionHighPrecision);
  CGContextRef c = b.lock();  // a CPU bitmap first
  ASSERT_TRUE(c);
  EXPECT_EQ(b.memory(), IMGraphicsBufferMemoryCpu);
  EXPECT_EQ(CGBitmapContextGetBitsPerPixel(c), 16u);
  b.unlockModified(false);
  // Asking for the texture leaves a buffer that already has a bitmap in Cpu memory, unlike a fresh
  // high-precision buffer, which becomes Gpu.
  b.gpuTexture();
  EXPECT_EQ(b.memory(), IMGraphicsBufferMemoryCpu);
  clear_to(b, 1, 1, 1, 1);
  c = b.lock();
  EXPECT_EQ(*static_cast<const uint16_t*>(CGBitmapContextGetData(c)), 0x3C00);  // half-float 1.0
  b.unlockModified(false);
}

TEST_F(GraphicsBuffer, HighPrecisionColourHasNoCpuSide) {
  IMGraphicsBuffer b(CGSizeMake(4, 4), IMGraphicsBufferOptionHighPrecisionColor);
  b.gpuTexture();
  // This format has no bitmap, so lock() returns null. The unlock and the sync that follow must
  // cope with that and leave the buffer as it was.
  EXPECT_EQ(b.lock(), nullptr);
  b.unlockModified(false);
  b.syncCpuIfDirty();
  EXPECT_EQ(b.memory(), IMGraphicsBufferMemoryGpu);
}

TEST_F(GraphicsBuffer, AdoptedTextureGivesItsOptions) {
  // The expected options are sums: 8 for every adopted texture, 16 more when shaders may write, 32
  // more when the mip count is not 1. So 4 mips with write gives 8 + 16 + 32 = 56, and a count of
  // 0 without write gives 8 + 32 = 40.
  struct Case {
    uint32_t mips;
    bool write;
    uint64_t options;
  } cases[] = {{4, true, 56}, {1, false, 8}, {1, true, 24}, {0, false, 40}};
  for (const Case& c : cases) {
    gpu_texture_desc d;
    d.dims_x = 16;
    d.dims_y = 8;
    d.format = gpu_format_rgba8unorm;
    d.mips = c.mips;
    d.shader_write = c.write;
    IMGraphicsBuffer b(gpu_create_texture(&d));
    EXPECT_EQ(b.options(), c.options) << c.mips << " " << c.write;
    EXPECT_EQ(b.size().width, 16);
    EXPECT_EQ(b.memory(), IMGraphicsBufferMemoryGpu);
  }
}

TEST_F(GraphicsBuffer, DestructionReleasesItsHandles) {
  uint32_t before = live_textures();
  {
    // A GPU-only buffer has its texture as soon as it is constructed. The inner scope ends its
    // life before the count is taken again.
    IMGraphicsBuffer b(CGSizeMake(4, 4), IMGraphicsBufferOptionGpuOnly);
    EXPECT_EQ(live_textures(), before + 1);
  }
  EXPECT_EQ(live_textures(), before);
}

TEST_F(GraphicsBuffer, PoolReusesOnlyExactMatches) {
  // Emptied first, so that buffers left by earlier work cannot answer the requests below.
  IMGraphicsBuffer::trimPoolMemory();
  auto a = IMGraphicsBuffer::poolGetBufferWithSize(CGSizeMake(8, 8), 0);
  IMGraphicsBuffer::poolPutBuffer(a);
  // Options and height must both match before the pool hands out a buffer. The test keeps its own
  // reference to a, so no new buffer can reuse its address and upset the pointer comparisons.
  EXPECT_NE(IMGraphicsBuffer::poolGetBufferWithSize(CGSizeMake(8, 8), 1), a);
  EXPECT_NE(IMGraphicsBuffer::poolGetBufferWithSize(CGSizeMake(8, 9), 0), a);
  EXPECT_EQ(IMGraphicsBuffer::poolGetBufferWithSize(CGSizeMake(8, 8), 0), a);
  EXPECT_NE(IMGraphicsBuffer::poolGetBufferWithSize(CGSizeMake(8, 8), 0), a);  // taken out of the pool
  IMGraphicsBuffer::poolPutBuffer(a);
  IMGraphicsBuffer::trimPoolMemory();
  EXPECT_NE(IMGraphicsBuffer::poolGetBufferWithSize(CGSizeMake(8, 8), 0), a);
}

// The GPU thread is held while the clear is queued; CPU access must not
// see the pixels before the clear has run.
TEST_F(GraphicsBuffer, CpuAccessWaitsForTheRecordedCommandBuffer) {
  MTLSetSynchronousExecution(false);
  // Round 0 has a separate texture that must be read back; round 1 shares its memory and copies
  // nothing, yet lock() has to wait for the GPU there as well.
  for (int round = 0; round < 2; ++round) {
    IMGraphicsBuffer b(CGSizeMake(4, 4), round == 0 ? IMGraphicsBufferOptionGpuOnly : 0);
    b.gpuTexture();
    MTLSetGPUGateClosed(true);
    clear_to(b, 0, 0, 1, 1);
    // A second thread must open the gate, because this one blocks inside lock() until the clear
    // has run. The delay gives lock() time to get there while the gate is still closed.
    std::thread opener([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      MTLSetGPUGateClosed(false);
    });
    EXPECT_EQ(first_pixel(b.lock()), 0xFF0000FFu) << "round " << round;
    b.unlockModified(false);
    // Joined within the round, so the gate is open again before the next round closes it;
    // destroying a thread that was not joined would also end the program.
    opener.join();
  }
}

TEST_F(GraphicsBuffer, SyncCpuIfDirtyWaitsOnAWorkerThread) {
  MTLSetSynchronousExecution(false);
  IMGraphicsBuffer b(CGSizeMake(4, 4), IMGraphicsBufferOptionGpuOnly);
  b.gpuTexture();
  MTLSetGPUGateClosed(true);
  clear_to(b, 1, 0, 0, 1);
  std::thread opener([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    MTLSetGPUGateClosed(false);
  });
  uint32_t seen = 0;
  IMGraphicsBufferMemory memory = IMGraphicsBufferMemoryNone;
  std::thread worker([&] {
    b.syncCpuIfDirty();
    // Noted before lock(), which would itself move the buffer to Cpu memory and hide what
    // syncCpuIfDirty() left.
    memory = b.memory();
    seen = first_pixel(b.lock());
    b.unlockModified(false);
  });
  // The join also orders the worker's writes to seen and memory before the reads below, so plain
  // variables are enough.
  worker.join();
  opener.join();
  EXPECT_EQ(seen, 0xFFFF0000u);
  EXPECT_EQ(memory, IMGraphicsBufferMemoryGpu);  // a bitmap copy only
}

// A frame still being recorded on the main thread reads the pixels: a
// worker reading them meanwhile (an autosave) goes ahead without waiting
// for it, and the frame stays recorded as the buffer's last user.
TEST_F(GraphicsBuffer, AWorkerLeavesACommandBufferStillBeingRecorded) {
  MTLSetSynchronousExecution(false);
  IMGraphicsBuffer b(CGSizeMake(4, 4), IMGraphicsBufferOptionGpuOnly);
  b.gpuTexture();
  clear_to(b, 1, 0, 0, 1);
  // Settles the clear first, so that the frame is the one use still open when the worker starts.
  b.syncCpuIfDirty();
  gpu_cmdbuf frame = gpu_cmdbuf_begin("test frame");
  b.gpuReadWith(frame);
  uint32_t seen = 0;
  // The main thread sits in join() and cannot commit the frame meanwhile, so a worker that waited
  // for it would hang the test.
  std::thread worker([&] {
    b.syncCpuIfDirty();
    seen = first_pixel(b.lock());
    b.unlockModified(false);
  });
  worker.join();
  EXPECT_EQ(seen, 0xFFFF0000u);
  gpu_cmdbuf other = gpu_cmdbuf_begin("test other");
  // Asking on behalf of another command buffer shows that the frame is still on record after the
  // worker's reads.
  EXPECT_TRUE(b.usedByUncommittedOtherThan(other));
  gpu_cmdbuf_commit(frame);
  gpu_cmdbuf_commit(other);
  b.waitForPending();
  EXPECT_FALSE(b.usedByUncommittedOtherThan(other));
  gpu_destroy_cmdbuf(frame);
  gpu_destroy_cmdbuf(other);
}

TEST_F(GraphicsBuffer, ToImageCopiesThePixels) {
  IMGraphicsBuffer b(CGSizeMake(3, 2), 0);
  CGContextRef c = b.lock();
  CGContextSetRGBFillColor(c, 0, 1, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 3, 2));
  b.unlockModified(true);
  auto image = b.toImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(CGImageGetWidth(image->CGImage()), 3u);
  // Index 5 is the last of the 3 × 2 pixels.
  EXPECT_EQ(cg_image_native_pixels(image->CGImage())[5], 0xFF00FF00u);
  EXPECT_FALSE(b.isLocked());
}

}  // namespace

namespace {

// GPU handles are destroyed on the main thread only: a buffer that dies on
// a worker leaves its texture to a block on the main queue.
TEST_F(GraphicsBuffer, DeathOffTheMainThreadDefersHandleDestruction) {
  // Runs blocks queued earlier, so their releases cannot change the count during the test.
  im_run_loop_drain();
  uint32_t before = live_textures();
  auto b = std::make_shared<IMGraphicsBuffer>(CGSizeMake(4, 4), IMGraphicsBufferOptionGpuOnly);
  // The reference is moved into the lambda, not copied, so reset() drops the last one and the
  // destructor runs on the worker.
  std::thread worker([b = std::move(b)]() mutable { b.reset(); });
  worker.join();
  EXPECT_EQ(live_textures(), before + 1);
  im_run_loop_drain();
  EXPECT_EQ(live_textures(), before);
}

}  // namespace
