// Buffers: rewrites without waiting, retirement and reuse, stream maps.
#include <cstring>
#include <vector>

#include "tests/gpu/gpu_fixture.h"

namespace {

// Tests of when a buffer is rewritten in place and when it is swapped for another. The list of
// retired buffers is global and the tests count its entries, so it is emptied on both sides of
// each test; a leftover could also be handed out where a new buffer is expected.
class GpuBuffer : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    gpu_purge_free_buffers();
  }
  void TearDown() override {
    gpu_purge_free_buffers();
    GpuTest::TearDown();
  }
  static gpu_buffer make(uint32_t bytes, gpu_usage usage = gpu_usage_dynamic) {
    gpu_buffer_desc d;
    d.bytes = bytes;
    d.label = "test";
    d.usage = usage;
    return gpu_create_buffer(&d);
  }
  // The pointer owns nothing. It serves to tell whether a buffer still has the same Metal buffer
  // behind it, and to read that buffer's contents.
  static MTLBuffer* native(gpu_buffer b) { return gpu_buffer_get_native(b).get(); }
};

// No frame has used the buffer on the GPU, so nothing can be reading it, and five updates in five
// frames need no second Metal buffer.
TEST_F(GpuBuffer, NeverBoundBufferIsUpdatedInPlace) {
  gpu_buffer b = make(64);
  MTLBuffer* before = native(b);
  uint8_t bytes[64];
  for (int i = 0; i < 5; ++i) {
    std::memset(bytes, i, sizeof bytes);
    gpu_buffer_update(b, sizeof bytes, bytes);
    advance_frames(1);
  }
  EXPECT_EQ(native(b), before);
  EXPECT_TRUE(s_free_buffers.empty());
  // The last pass wrote 4 into all 64 bytes.
  EXPECT_EQ(static_cast<uint8_t*>(before->contents())[63], 4);
  gpu_destroy_buffer(b);
}

// Bound at frame F: an update at F + 3 moves to another Metal buffer; the
// retired one comes back for a request at F + 4, not at F + 3.
TEST_F(GpuBuffer, UpdateInsideTheWindowRetiresAndTheRetiredBufferReturnsAfterFourFrames) {
  gpu_buffer b = make(256);
  MTLBuffer* first = native(b);
  uint64_t f = bind_in_new_frame(b);
  advance_frames(3);
  ASSERT_EQ(s_gpu.frame, f + 3);
  uint8_t data[256] = {7};
  gpu_buffer_update(b, sizeof data, data);
  MTLBuffer* second = native(b);
  EXPECT_NE(second, first);
  ASSERT_EQ(s_free_buffers.size(), 1u);
  EXPECT_EQ(s_free_buffers[0].buffer.get(), first);
  // Idle time counts from the frame of the binding, F, not from F + 3 when the buffer was retired.
  EXPECT_EQ(s_free_buffers[0].last_use, f);
  EXPECT_EQ(gpu_buffer_get_capacity(b), 256u);

  // A request at F + 4 gets it.
  gpu_buffer other = make(128);
  // Binding `other` in this very frame rules out writing it in place, so the update has to ask for
  // a replacement. The 256-byte buffer is accepted for a request of 128.
  ASSERT_EQ(bind_in_new_frame(other), f + 4);
  gpu_buffer_update(other, 4, data);
  EXPECT_EQ(native(other), first) << "the buffer idle since F comes back at F + 4";
  gpu_destroy_buffer(b);
  gpu_destroy_buffer(other);
}

// The last frame in which reuse is refused: retired with F and asked for at F + 3, the buffer
// stays in the list and the second one joins it.
TEST_F(GpuBuffer, RetiredBufferIsNotHandedOutBeforeFourFrames) {
  gpu_buffer a = make(64);
  MTLBuffer* retired = native(a);
  uint64_t f = bind_in_new_frame(a);
  uint8_t data[4] = {};
  gpu_buffer_update(a, 4, data);  // frame F: retired with frame F
  ASSERT_EQ(s_free_buffers.size(), 1u);
  advance_frames(2);
  gpu_buffer b = make(64);
  bind_in_new_frame(b);  // frame F + 3
  ASSERT_EQ(s_gpu.frame, f + 3);
  gpu_buffer_update(b, 4, data);
  EXPECT_NE(native(b), retired);
  EXPECT_EQ(s_free_buffers.size(), 2u);
  gpu_destroy_buffer(a);
  gpu_destroy_buffer(b);
}

// The other side of that limit: at F + 4 neither an update nor a write map needs to move the
// buffer.
TEST_F(GpuBuffer, UpdateFourFramesAfterTheBindingWritesInPlace) {
  gpu_buffer b = make(64);
  MTLBuffer* before = native(b);
  uint64_t f = bind_in_new_frame(b);
  advance_frames(4);
  ASSERT_EQ(s_gpu.frame, f + 4);
  uint8_t data[64] = {1};
  gpu_buffer_update(b, sizeof data, data);
  EXPECT_EQ(native(b), before);
  void* mapped = gpu_buffer_map(b, gpu_map_write);
  EXPECT_EQ(mapped, before->contents());
  gpu_destroy_buffer(b);
}

// A read map leaves the bytes alone and can share the buffer with the GPU; a write map in the same
// frame must get different memory.
TEST_F(GpuBuffer, WriteMapInsideTheWindowRecycles) {
  gpu_buffer b = make(64);
  MTLBuffer* before = native(b);
  bind_in_new_frame(b);
  void* read = gpu_buffer_map(b, gpu_map_read);
  EXPECT_EQ(read, before->contents());
  void* written = gpu_buffer_map(b, gpu_map_write);
  EXPECT_NE(written, before->contents());
  gpu_buffer_unmap(b);
  gpu_destroy_buffer(b);
}

TEST_F(GpuBuffer, StreamMapsAdvanceByAlignedSizeAndRestartWhenFull) {
  gpu_buffer b = make(1000, gpu_usage_stream);
  uint64_t bound = bind_in_new_frame(b);  // retired buffers cannot come back yet
  uint32_t offset = 0;
  void *curr = nullptr, *term = nullptr;
  gpu_buffer_stream_map(b, 20, 5, &offset, &curr, &term);
  EXPECT_EQ(offset, 0u);
  gpu_buffer_stream_unmap(b, static_cast<uint8_t*>(curr) + 100);
  gpu_buffer_stream_map(b, 24, 1, &offset, &curr, &term);
  // The 100 bytes written are rounded up to a multiple of the new vertex size, 24, so the data
  // starts at whole vertex 5: 5 * 24 = 120.
  EXPECT_EQ(offset, 120u);
  EXPECT_EQ(static_cast<uint8_t*>(term) - static_cast<uint8_t*>(curr), 1000 - 120);
  std::memset(curr, 0xab, 24 * 30);
  gpu_buffer_stream_unmap(b, static_cast<uint8_t*>(curr) + 24 * 30);  // 840 written
  MTLBuffer* full = native(b);
  // 160 bytes are left after 840, but 7 * 24 = 168 are asked for, so writing restarts at 0 in
  // another buffer. The full one is kept as it is, because draws from the bound frame may still
  // read it.
  gpu_buffer_stream_map(b, 24, 7, &offset, &curr, &term);  // room for 6 only
  EXPECT_EQ(offset, 0u);
  EXPECT_NE(native(b), full);
  EXPECT_EQ(gpu_buffer_get_capacity(b), native(b)->length());
  ASSERT_EQ(s_free_buffers.size(), 1u);
  EXPECT_EQ(s_free_buffers[0].last_use, bound);
  EXPECT_EQ(static_cast<uint8_t*>(full->contents())[839], 0xab) << "earlier vertices stay intact";
  gpu_buffer_stream_unmap(b, static_cast<uint8_t*>(curr) + 24);
  gpu_destroy_buffer(b);
}

// 3 * 32 fills all 96 bytes, so the next map retires the buffer and looks for another. It was
// never bound and counts as last used in frame 0, so the search finds the same buffer and the list
// ends up empty.
TEST_F(GpuBuffer, FullStreamBufferCanComeBackAsItsOwnReplacement) {
  gpu_buffer b = make(96, gpu_usage_stream);
  advance_frames(4);  // frame >= 4: a buffer retired with frame 0 is idle enough
  uint32_t offset;
  void *curr, *term;
  gpu_buffer_stream_map(b, 32, 3, &offset, &curr, &term);
  gpu_buffer_stream_unmap(b, term);
  MTLBuffer* only = native(b);
  gpu_buffer_stream_map(b, 32, 1, &offset, &curr, &term);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(native(b), only);
  EXPECT_TRUE(s_free_buffers.empty());
  gpu_buffer_stream_unmap(b, term);
  gpu_destroy_buffer(b);
}

// A stream buffer takes on the full size of what it is given: asked for 100 bytes, it gets the
// retired 512-byte buffer and can then fill all of it before it restarts.
TEST_F(GpuBuffer, LargerRecycledBufferRaisesAStreamBuffersCapacity) {
  gpu_buffer big = make(512);
  MTLBuffer* big_native = native(big);
  bind_in_new_frame(big);
  uint8_t data[4] = {};
  gpu_buffer_update(big, 4, data);  // retires the 512-byte buffer
  advance_frames(4);
  gpu_buffer s = make(100, gpu_usage_stream);
  uint32_t offset;
  void *curr, *term;
  gpu_buffer_stream_map(s, 50, 2, &offset, &curr, &term);
  gpu_buffer_stream_unmap(s, term);
  gpu_buffer_stream_map(s, 50, 1, &offset, &curr, &term);
  EXPECT_EQ(native(s), big_native);
  EXPECT_EQ(gpu_buffer_get_capacity(s), 512u);
  gpu_buffer_stream_unmap(s, static_cast<uint8_t*>(curr) + 50);
  gpu_destroy_buffer(big);
  gpu_destroy_buffer(s);
}

// The purge does not wait for the four frames; the buffer was retired in the current one.
TEST_F(GpuBuffer, PurgeEmptiesTheRetiredList) {
  gpu_buffer b = make(64);
  bind_in_new_frame(b);
  uint8_t data[4] = {};
  gpu_buffer_update(b, 4, data);
  EXPECT_EQ(s_free_buffers.size(), 1u);
  gpu_purge_free_buffers();
  EXPECT_TRUE(s_free_buffers.empty());
  gpu_destroy_buffer(b);
}

// Each EXPECT_DEATH runs its statement in a child process, so the maps made there do not exist
// here. That is why `s` still counts as unmapped when the stray unmap is tried.
TEST_F(GpuBuffer, MisuseStopsTheProgram) {
  gpu_buffer b = make(64);
  gpu_buffer imm = make(64, gpu_usage_immutable);
  gpu_buffer s = make(64, gpu_usage_stream);
  uint8_t data[65] = {};
  uint32_t offset;
  void *curr, *term;
  EXPECT_DEATH(gpu_buffer_update(b, 65, data), assertion("bytes <= buf->bytes"));
  EXPECT_DEATH(gpu_buffer_update(b, 4, nullptr), assertion("ptr"));
  EXPECT_DEATH(gpu_buffer_map(imm, gpu_map_write),
               assertion("buf->usage != gpu_usage_immutable || mode == gpu_map_read"));
  EXPECT_EQ(gpu_buffer_map(imm, gpu_map_read), nullptr) << "private storage has no CPU pointer";
  EXPECT_DEATH(gpu_buffer_stream_map(b, 4, 1, &offset, &curr, &term),
               assertion("buf->usage == gpu_usage_stream"));
  // 17 vertices of 4 bytes are 68, more than the whole buffer holds, so even a restart could not
  // make room.
  EXPECT_DEATH(gpu_buffer_stream_map(s, 4, 17, &offset, &curr, &term),
               assertion("min_verts * vert_size <= buf->bytes"));
  EXPECT_DEATH(
      {
        gpu_buffer_stream_map(s, 4, 1, &offset, &curr, &term);
        gpu_buffer_stream_map(s, 4, 1, &offset, &curr, &term);
      },
      assertion("!buf->stream_mapped"));
  EXPECT_DEATH(gpu_buffer_stream_unmap(s, data), assertion("buf->stream_mapped"));
  gpu_destroy_buffer(b);
  gpu_destroy_buffer(imm);
  gpu_destroy_buffer(s);
  // The handle outlives its buffer; its id no longer matches the one in the slot, which is how a
  // stale handle is caught.
  EXPECT_DEATH(gpu_buffer_update(b, 4, data), assertion("obj->slot.id == res_id.id"));
}

}  // namespace
