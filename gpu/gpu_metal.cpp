// Set-up, teardown and the small queries of the GPU layer.
#include <forward_list>

#include "gpu/gpu_int.h"
#include "gpu/shaders/im_shader_library.h"

namespace {

// Command buffers reach the permits they took through a plain pointer, so
// it must outlive all of them still in flight: every set-up's semaphore is
// kept for the process (a set-up on a new device comes rarely: at launch,
// and in tests). Never destroyed: completions may come during exit.
const dispatch_semaphore_t* keep_for_process(const dispatch_semaphore_t& permits) {
  static auto* kept = new std::forward_list<dispatch_semaphore_t>;
  kept->push_front(permits);
  return &kept->front();
}

void init_pools() {
  s_gpu.buffers.init(128);
  s_gpu.cmdbufs.init(4);
  s_gpu.encoders.init(8);
  s_gpu.kernels.init(16);
  s_gpu.pipelines.init(64);
  s_gpu.samplers.init(8);
  s_gpu.shaders.init(64);
  s_gpu.textures.init(256);
}

}  // namespace

void gpu_setup(const gpu_setup_desc* desc) {
  std::shared_ptr<MTLDevice> device = desc->device;
  std::shared_ptr<MTLCommandQueue> queue = desc->queue;
  if (!device) {
    device = MTLCreateSystemDefaultDevice();
    queue = device->newCommandQueue();
  }
  // A later set-up on the device already in use (the live engine does one)
  // keeps the pools, the semaphore and the frame count: the engine's cached
  // pipelines and every live handle stay valid. Only the queue is adopted.
  if (s_gpu.device && s_gpu.device == device) {
    if (queue) s_gpu.queue = queue;
    return;
  }
  s_gpu.device = device;
  s_gpu.queue = queue;
  im_shader_library_register();
  s_gpu.library = s_gpu.device->newDefaultLibrary();
  IM_ASSERT(s_gpu.device);
  IM_ASSERT(s_gpu.queue);
  init_pools();
  s_gpu.frame = 1;
  s_gpu.in_flight = keep_for_process(dispatch_semaphore_create(3));
  MTLDepthStencilDescriptor depth;
  depth.depthWriteEnabled = true;
  depth.depthCompareFunction = MTLCompareFunctionLess;
  s_gpu.depth_state = s_gpu.device->newDepthStencilStateWithDescriptor(depth);
}

// At process exit: let every earlier command buffer finish, then release
// everything the layer holds (members go after this body).
gpu_state::~gpu_state() {
  if (!device || !queue) return;
  std::shared_ptr<MTLCommandBuffer> last = queue->commandBuffer();
  last->setLabel("");
  last->commit();
  last->waitUntilCompleted();
}

int gpu_calc_mip_count(uint32_t w, uint32_t h) {
  IM_ASSERT(w != 0 && h != 0);
  int levels = 1;
  while (w > 1 && h > 1) {
    w /= 2;
    h /= 2;
    ++levels;
  }
  return levels;
}

uint32_t gpu_max_texture_size() {
  std::shared_ptr<MTLDevice> device = s_gpu.device ? s_gpu.device : MTLCreateSystemDefaultDevice();
  return device->supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily3_v1) ? 16384 : 8192;
}
