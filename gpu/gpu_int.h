#pragma once
// Inside the GPU layer: the typed handle pools, the object types behind the
// handles, the global state s_gpu and the mappings to Metal's values.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/gpu_metal.h"
#include "platform/base/im_assert.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/metal/metal.h"

// A check whose report text is the platform's spelling rather than C++.
#define GPU_CHECK(cond, text) \
  ((cond) ? static_cast<void>(0) : ::im_assert_fail(text, __func__, __FILE__, __LINE__))
#define GPU_ASSERT_MAIN_THREAD() GPU_CHECK(im_is_main_thread(), "[NSThread isMainThread]")

// ---- pools ----
// Objects live in a growable array indexed by the low 16 bits of a handle;
// slot 0 is never issued. Free slots are a stack (last in, first out), and
// each slot says whether it is on it (a slot freed twice is caught without
// searching the stack).
template <class Obj, class Handle>
struct gpu_pool {
  std::vector<uint32_t> gen_ctrs;
  std::vector<Obj> objects;
  std::vector<uint32_t> free_queue;
  std::vector<uint8_t> queued;  // per slot: on free_queue

  void init(uint32_t size) {
    IM_ASSERT(size >= 1);
    gen_ctrs.resize(size + 1, 0);
    objects.resize(size + 1);
    free_queue.resize(size);
    queued.assign(size + 1, 0);
    for (uint32_t i = 0; i < size; ++i) {
      free_queue[i] = size - i;
      queued[size - i] = 1;
    }
    for (const Obj& o : objects) IM_ASSERT(o.slot.id == 0);
  }

  uint32_t alloc_index() {
    if (free_queue.empty()) grow();
    IM_ASSERT(!free_queue.empty());
    uint32_t index = free_queue.back();
    free_queue.pop_back();
    IM_ASSERT(index > 0 && index < objects.size());
    queued[index] = 0;
    return index;
  }

  Obj* alloc() {
    uint32_t index = alloc_index();
    IM_ASSERT(index < gen_ctrs.size() && index < objects.size());
    gen_ctrs[index] = (gen_ctrs[index] + 1) & 0xffff;
    Obj* obj = &objects[index];
    obj->slot.id = (gen_ctrs[index] << 16) | index;
    return obj;
  }

  Obj* lookup(Handle res_id) {
    if (res_id.id == gpu_invalid_id) return nullptr;
    uint32_t slot_index = res_id.id & 0xffff;
    IM_ASSERT(slot_index > 0 && slot_index < objects.size());
    Obj* obj = &objects[slot_index];
    IM_ASSERT(obj->slot.id == res_id.id);
    return obj;
  }

  void free(Handle res_id) {
    IM_ASSERT(res_id.id != gpu_invalid_id);
    uint32_t slot_index = res_id.id & 0xffff;
    uint32_t gen_index = res_id.id >> 16;
    IM_ASSERT(slot_index > 0 && slot_index < objects.size());
    IM_ASSERT(gen_index == gen_ctrs[slot_index]);
    objects[slot_index].slot.id = 0;
    free_index(slot_index);
  }

  void free_index(uint32_t index) {
    IM_ASSERT(index > 0 && index < objects.size());
    IM_ASSERT(!queued[index]);
    queued[index] = 1;
    free_queue.push_back(index);
  }

  // Live objects (for diagnostics and tests).
  size_t live_count() const {
    size_t n = 0;
    for (const Obj& o : objects) n += o.slot.id != 0;
    return n;
  }

 private:
  void grow();
};

template <class Obj, class Handle>
void gpu_pool<Obj, Handle>::grow() {
  uint32_t old_size = static_cast<uint32_t>(objects.size());
  uint32_t new_size = old_size ? old_size * 3 / 2 : 4;
  IM_ASSERT(new_size <= gpu_max_slots);
  gpu_warn("resizing pool to %d\n", static_cast<int>(new_size));
  gen_ctrs.resize(new_size, 0);
  objects.resize(new_size);
  queued.resize(new_size, 0);
  // Slot 0 is never handed out, even by a pool that was never initialised.
  for (uint32_t i = std::max(old_size, 1u); i < new_size; ++i) {
    IM_ASSERT(i);
    IM_ASSERT(objects[i].slot.id == 0);
    free_queue.push_back(i);
    queued[i] = 1;
  }
}

// ---- objects behind the handles ----
struct gpu_buffer_obj {
  gpu_buffer slot = {0};
  uint32_t bytes = 0;
  uint64_t last_use = 0;  // frame of last binding; 0 = not bound since placed
  gpu_usage usage = gpu_usage_immutable;
  uint32_t bytes_written = 0;
  bool stream_mapped = false;
  std::shared_ptr<MTLBuffer> buffer;
};

struct gpu_cmdbuf_obj {
  gpu_cmdbuf slot = {0};
  std::shared_ptr<MTLCommandBuffer> cmds;
};

struct gpu_encoder_obj {
  gpu_encoder slot = {0};
  gpu_encoder_kind kind = gpu_encoder_blit;
  std::shared_ptr<MTLCommandEncoder> encoder;
  uint32_t target = 0;  // colour-target texture of a render pass
};

struct gpu_kernel_obj {
  gpu_kernel slot = {0};
  std::shared_ptr<MTLFunction> function;
  std::shared_ptr<MTLComputePipelineState> pipeline;
};

struct gpu_texture_obj {
  gpu_texture slot = {0};
  gpu_texture_desc desc;
  std::shared_ptr<MTLTexture> texture;
};

struct gpu_pipeline_obj {
  gpu_pipeline slot = {0};
  std::shared_ptr<MTLRenderPipelineState> pipeline;
};

struct gpu_sampler_obj {
  gpu_sampler slot = {0};
  std::shared_ptr<MTLSamplerState> sampler;
};

struct gpu_shader_obj {
  gpu_shader slot = {0};
  std::shared_ptr<MTLFunction> function;
};

// ---- global state ----
struct gpu_state {
  ~gpu_state();  // process exit: waits for the GPU, then releases
  std::shared_ptr<MTLDepthStencilState> depth_state;
  std::shared_ptr<MTLDevice> device;
  std::shared_ptr<MTLLibrary> library;
  std::shared_ptr<MTLCommandQueue> queue;
  uint64_t frame = 0;
  gpu_pool<gpu_buffer_obj, gpu_buffer> buffers;
  gpu_pool<gpu_cmdbuf_obj, gpu_cmdbuf> cmdbufs;
  gpu_pool<gpu_encoder_obj, gpu_encoder> encoders;
  gpu_pool<gpu_kernel_obj, gpu_kernel> kernels;
  gpu_pool<gpu_texture_obj, gpu_texture> textures;
  gpu_pool<gpu_pipeline_obj, gpu_pipeline> pipelines;
  gpu_pool<gpu_sampler_obj, gpu_sampler> samplers;
  gpu_pool<gpu_shader_obj, gpu_shader> shaders;
  // The permits of the command buffers in flight, where they stay for the
  // process (see gpu_setup).
  const dispatch_semaphore_t* in_flight = nullptr;
  // Render encoders whose pass has ended and that nothing else holds, for
  // the next passes (a frame begins a few).
  std::vector<std::shared_ptr<MTLRenderCommandEncoder>> spare_render_encoders;
};

struct gpu_free_buffer {
  std::shared_ptr<MTLBuffer> buffer;
  uint64_t last_use = 0;
};

extern gpu_state s_gpu;
// Retired Metal buffers, oldest first.
extern std::vector<gpu_free_buffer> s_free_buffers;

// Bytes per pixel of a format (the format table's column).
uint32_t gpu_format_bytes_per_pixel(gpu_format format);

// ---- Metal equivalents (an unknown value stops the program) ----
MTLPixelFormat mtl_pixel_format(gpu_format format);
MTLSamplerMinMagFilter mtl_filter(uint32_t filter);
MTLSamplerMipFilter mtl_filter_mip(uint32_t filter);
MTLSamplerAddressMode mtl_address(uint32_t address);
MTLLoadAction mtl_load_action(uint32_t load);
MTLStoreAction mtl_store_action(uint32_t store);
MTLPrimitiveType mtl_prim_type(uint32_t prim);
MTLVertexFormat mtl_vertex_format(uint32_t format);
