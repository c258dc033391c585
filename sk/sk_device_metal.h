#pragma once
// The live engine's Metal device: the Metal objects (device, queue, shader
// library, every pipeline and stencil state the engine draws with, three
// 512 x 512 scratch textures) and the one command buffer open while the
// engine records an update. Main thread only; it never waits for the GPU,
// except when it is freed: the GPU thread's completion handlers write into it.
//
//   sk_device_set(state, mtl_device, queue);   // once the view has them
//   device->begin_updates(); ... device->end_updates();
//   { sk_device_run run(device); ...updates... }  // one command buffer for many
#include <array>
#include <atomic>
#include <memory>

#include "platform/metal/metal.h"
#include "sk/sk_device.h"

struct sk_device_metal : sk_device_s {
  ~sk_device_metal() override;

  // Frame counters: the number the next committed command buffer gets, and
  // the number of the last one the GPU finished (0xFFFFFFFF: none yet),
  // written by the GPU thread.
  uint32_t submitted = 0;
  std::atomic<uint32_t> completed{0xFFFFFFFFu};
  std::shared_ptr<MTLCommandBuffer> commandBuffer;
  int run_depth = 0;          // open runs (begin_run without its end_run)
  bool updating = false;      // between begin_updates and end_updates
  uint32_t run_updates = 0;   // updates recorded in the open command buffer of a run
  // About how many pixels the open command buffer's work clears, copies and
  // shades (an upper bound): the executor runs a command buffer doing little
  // on one thread, without waking workers for it.
  uint64_t work = 0;
  std::shared_ptr<MTLCommandBuffer> lastCommitted;  // the destructor waits for it (the queue runs in order)
  std::shared_ptr<MTLCommandQueue> commandQueue;
  std::shared_ptr<MTLDevice> device;
  std::shared_ptr<MTLLibrary> library;
  std::array<std::shared_ptr<MTLRenderPipelineState>, 12> pipe;
  std::array<std::shared_ptr<MTLRenderPipelineState>, 48> pipe_comp;  // blend * 3 + slm
  std::shared_ptr<MTLTexture> supersample_tex;  // 512 x 512 RGBA16Unorm
  std::shared_ptr<MTLDepthStencilState> depth_default, depth_winding, depth_cover;
  std::shared_ptr<MTLRenderPipelineState> pipe_stencil;
  std::shared_ptr<MTLTexture> stencil_tex;  // 512 x 512 Stencil8
  std::shared_ptr<MTLTexture> clear_tex;    // 512 x 512 RGBA16Unorm, never written: the source of region clears
  std::shared_ptr<MTLBuffer> quad_indices;  // 0, 1, 2, 2, 1, 3: a stamp's two triangles
  // 0, 1, 3, 0, 3, 2: a tile quad's two triangles from one corner. The
  // composites' quads cover their tile with corners on whole pixels, so both
  // triangles then have one plane and the quad is shaded in one part a row.
  std::shared_ptr<MTLBuffer> tile_quad_indices;

  bool draws() const override { return commandQueue != nullptr; }
  void begin_updates() override;
  void end_updates(void (*completion)(void* user_data) = nullptr, void* user_data = nullptr) override;
  void begin_run() override;
  void end_run() override;
  // Commits the open command buffer (the next update opens another).
  void commit();
  void image_copy(sk_image_s* source, sk_image_s* destination) override;
  void image_copy_rect(sk_image_s* source, sk_image_s* destination, uint32_t x, uint32_t y, uint32_t w,
                       uint32_t h) override;
  void image_clear_rect(sk_image_s* image, uint32_t x, uint32_t y, uint32_t w, uint32_t h) override;
  void image_fill(sk_image_s* image, float r, float g, float b, float a) override;
  void draw_dot(sk_render_s* render, float x, float y, float radius) override;
};

// Attaches the platform's device and queue to the state's device object and
// builds every pipeline; attaching the same device again changes nothing.
void sk_device_set(sk_state_s* state, std::shared_ptr<MTLDevice> device, std::shared_ptr<MTLCommandQueue> queue);
// Commits the open command buffer of every device inside a run but between
// updates, so that a reader waiting for the GPU sees all recorded work.
void sk_device_commit_runs();
// Registers the engine's shader functions with the application's library
// (once; sk_device_set does it).
void sk_shaders_register();
