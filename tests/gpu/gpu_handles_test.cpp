// Handles, pools, set-up and the small queries of the GPU layer.
#include <string>

#include "tests/gpu/gpu_fixture.h"

namespace {

using TexPool = gpu_pool<gpu_texture_obj, gpu_texture>;

// The pool's handle rules, case by case.
struct PoolCase {
  const char* name;
  // Gets a pool of 256 slots that has handed out nothing yet, so a case can name exact ids.
  void (*run)(TexPool& pool);
};

const PoolCase k_pool_cases[] = {
    {"first handles are generation 1, slots 1 then 2",
     [](TexPool& pool) {
       // An id is the generation in the high 16 bits and the slot in the low 16, so these two are
       // 65537 and 65538.
       EXPECT_EQ(pool.alloc()->slot.id, (1u << 16) | 1u);
       EXPECT_EQ(pool.alloc()->slot.id, (1u << 16) | 2u);
     }},
    {"a freed slot is reused with the generation raised",
     [](TexPool& pool) {
       gpu_texture first = pool.alloc()->slot;
       pool.free(first);
       gpu_texture second = pool.alloc()->slot;
       // The freed slot 1 comes back before the unused slot 2, now with generation 2.
       EXPECT_EQ(second.id, (2u << 16) | 1u);
       EXPECT_EQ(pool.lookup(second)->slot.id, second.id);
     }},
    {"the 65536th handle of a slot has generation 0 and is accepted",
     [](TexPool& pool) {
       gpu_texture h{0};
       // Pass i gives generation i + 1 modulo 65536: the last one wraps to 0, and its id is just
       // the slot, 1. That last handle stays allocated so that it can be looked up.
       for (int i = 0; i < 65536; ++i) {
         h = pool.alloc()->slot;
         if (i < 65535) pool.free(h);
       }
       EXPECT_EQ(h.id, 1u);
       EXPECT_NE(pool.lookup(h), nullptr);
       pool.free(h);
       // From here the ids repeat: this handle equals the very first one of the slot.
       EXPECT_EQ(pool.alloc()->slot.id, (1u << 16) | 1u);
     }},
    {"handle 0 looks up nothing",
     [](TexPool& pool) { EXPECT_EQ(pool.lookup(gpu_texture{0}), nullptr); }},
    {"a pool of four grows to 7 entries and hands out slot 6, then 5",
     [](TexPool& pool) {
       // Uses a pool of its own, since the 256 slots of the passed one would not run out. Four
       // slots and the reserved slot 0 make 5 entries, and half of 5 rounds down to 2.
       TexPool small;
       small.init(4);
       for (int i = 0; i < 4; ++i) small.alloc();
       testing::internal::CaptureStderr();
       uint32_t fifth = small.alloc()->slot.id & 0xffff;
       uint32_t sixth = small.alloc()->slot.id & 0xffff;
       EXPECT_EQ(testing::internal::GetCapturedStderr(), "resizing pool to 7\n");
       EXPECT_EQ(fifth, 6u);
       EXPECT_EQ(sixth, 5u);
       EXPECT_EQ(small.objects.size(), 7u);
       (void)pool;
     }},
};

TEST(GpuPool, HandleRules) {
  for (const PoolCase& c : k_pool_cases) {
    SCOPED_TRACE(c.name);
    TexPool pool;
    pool.init(256);
    c.run(pool);
  }
}

TEST(GpuPoolDeath, MisuseStopsTheProgram) {
  TexPool pool;
  pool.init(4);
  gpu_texture h = pool.alloc()->slot;
  pool.free(h);
  // Slot 1 now holds generation 2 while h still says 1. The death checks run in child processes,
  // so the pool here is unchanged from one to the next.
  pool.alloc();
  EXPECT_DEATH(pool.lookup(h), assertion("obj->slot.id == res_id.id"));
  EXPECT_DEATH(pool.lookup(gpu_texture{(1u << 16) | 9u}),
               assertion("slot_index > 0 && slot_index < objects.size()"));
  EXPECT_DEATH(pool.free(h), assertion("gen_index == gen_ctrs[slot_index]"));
  EXPECT_DEATH(pool.free(gpu_texture{0}), assertion("res_id.id != gpu_invalid_id"));
  // Slot 3 has not been handed out and still waits in the free queue; freeing it would queue it
  // twice.
  EXPECT_DEATH(pool.free_index(3), assertion("!queued[index]"));
  // Initialising again is refused while an entry carries an id, here slot 1.
  EXPECT_DEATH(pool.init(4), assertion("o.slot.id == 0"));
  EXPECT_DEATH(pool.init(0), assertion("size >= 1"));
}

TEST(GpuPoolDeath, GrowthStopsAtTheLargestReachableSize) {
  // Samplers: 8 usable slots grow by half up to 61447 entries, then fail.
  gpu_pool<gpu_sampler_obj, gpu_sampler> pool;
  // The entries go 9, 13, 19, 28 and on to 40965 and 61447. The loop below stops with the free
  // queue empty, so the next alloc has to grow, and 92170 entries would not fit a 16-bit slot.
  pool.init(8);
  testing::internal::CaptureStderr();
  while (pool.objects.size() < 61447 || !pool.free_queue.empty()) pool.alloc();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(pool.objects.size(), 61447u);
  EXPECT_DEATH(pool.alloc(), assertion("new_size <= gpu_max_slots"));
}

using GpuHandles = GpuTest;

TEST_F(GpuHandles, DestroyAndCreateReuseTheSlotWithTheNextGeneration) {
  gpu_texture a = make_texture(gpu_format_r8unorm, 8, 8);
  gpu_destroy_texture(a);
  gpu_texture b = make_texture(gpu_format_r8unorm, 8, 8);
  EXPECT_EQ(b.id & 0xffff, a.id & 0xffff);
  // The mask covers the wrap from generation 65535 to 0.
  EXPECT_EQ(b.id >> 16, ((a.id >> 16) + 1) & 0xffff);
  gpu_texture_desc d;
  EXPECT_DEATH(gpu_texture_get_desc(a, &d), assertion("obj->slot.id == res_id.id"));
  gpu_destroy_texture(b);
}

// The pool's own free asserts on id 0, so these calls have to return before they reach it.
TEST_F(GpuHandles, DestroyingHandleZeroDoesNothing) {
  gpu_destroy_buffer(gpu_buffer{0});
  gpu_destroy_cmdbuf(gpu_cmdbuf{0});
  gpu_destroy_texture(gpu_texture{0});
  gpu_destroy_shader(gpu_shader{0});
  gpu_destroy_kernel(gpu_kernel{0});
  gpu_destroy_pipeline(gpu_pipeline{0});
  gpu_destroy_encoder(gpu_encoder{0});
}

TEST_F(GpuHandles, CreatingOffTheMainThreadStopsTheProgram) {
  EXPECT_DEATH(
      {
        std::thread t([] { make_texture(gpu_format_r8unorm, 4, 4); });
        t.join();
      },
      assertion("[NSThread isMainThread]"));
}

TEST_F(GpuHandles, FreshSetUpHasInitialPoolSizesAndFrameOne) {
  reset_layer();
  EXPECT_EQ(s_gpu.frame, 1u);
  // The sizes count the reserved slot 0, so 129 entries hold 128 buffers.
  EXPECT_EQ(s_gpu.buffers.objects.size(), 129u);
  EXPECT_EQ(s_gpu.cmdbufs.objects.size(), 5u);
  EXPECT_EQ(s_gpu.encoders.objects.size(), 9u);
  EXPECT_EQ(s_gpu.kernels.objects.size(), 17u);
  EXPECT_EQ(s_gpu.textures.objects.size(), 257u);
  EXPECT_EQ(s_gpu.pipelines.objects.size(), 65u);
  EXPECT_EQ(s_gpu.samplers.objects.size(), 9u);
  EXPECT_EQ(s_gpu.shaders.objects.size(), 65u);
  ASSERT_TRUE(s_gpu.depth_state);
  EXPECT_TRUE(s_gpu.depth_state->descriptor().depthWriteEnabled);
  EXPECT_EQ(s_gpu.depth_state->descriptor().depthCompareFunction, MTLCompareFunctionLess);
}

// A second set-up on the same device keeps live handles, pools and frame.
TEST_F(GpuHandles, SecondSetUpOnTheSameDeviceKeepsEverything) {
  gpu_texture tex = make_texture(gpu_format_rgba8unorm, 16, 16);
  // Moves the frame off its start value, so that a reset to 1 would show in the comparison below.
  advance_frames(2);
  uint64_t frame = s_gpu.frame;
  dispatch_semaphore_t permits = *s_gpu.in_flight;
  gpu_setup_desc again;
  again.device = s_gpu.device;
  again.queue = s_gpu.device->newCommandQueue();
  gpu_setup(&again);
  EXPECT_EQ(s_gpu.queue, again.queue);
  EXPECT_EQ(s_gpu.frame, frame);
  EXPECT_EQ(*s_gpu.in_flight, permits);
  gpu_texture_desc d;
  gpu_texture_get_desc(tex, &d);
  EXPECT_EQ(d.dims_x, 16u);
  advance_frames(1);  // the adopted queue runs command buffers
  EXPECT_EQ(s_gpu.frame, frame + 1);
  gpu_destroy_texture(tex);
}

TEST(GpuQueries, MipCountsAndChannels) {
  // The smaller side decides: 300 x 200 gives floor(log2 200) + 1 = 8, and 1 x 4096 has a single
  // level.
  struct {
    uint32_t w, h;
    int mips;
  } cases[] = {{256, 256, 9}, {512, 256, 9}, {300, 200, 8}, {1, 4096, 1}, {1, 1, 1}, {2, 2, 2}};
  for (const auto& c : cases) EXPECT_EQ(gpu_calc_mip_count(c.w, c.h), c.mips) << c.w << "x" << c.h;
  EXPECT_DEATH(gpu_calc_mip_count(0, 4), assertion("w != 0 && h != 0"));
  EXPECT_EQ(gpu_format_channels(gpu_format_rgba16f), 4u);
  EXPECT_EQ(gpu_format_channels(gpu_format_r16f), 1u);
}

TEST(GpuQueries, MaxTextureSizeBeforeSetUpLeavesTheLayerUntouched) {
  // s_gpu is shared by the whole process, so the checks below hold only while no earlier test has
  // set the layer up.
  if (s_gpu.device) GTEST_SKIP() << "the layer was set up earlier in this process";
  EXPECT_EQ(gpu_max_texture_size(), 16384u);
  EXPECT_FALSE(s_gpu.device);
  EXPECT_FALSE(s_gpu.queue);
}

TEST(GpuQueries, LongWarningsAreWrittenWhole) {
  std::string text(5000, 'w');
  testing::internal::CaptureStderr();
  gpu_warn("%s|\n", text.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), text + "|\n");
  std::string huge(20000, 'h');
  testing::internal::CaptureStderr();
  gpu_warn("%s", huge.c_str());
  // One warning is cut at 16383 characters; the 5002 above pass whole.
  EXPECT_EQ(testing::internal::GetCapturedStderr().size(), 16383u);
}

}  // namespace
