// Command buffers: at most three in flight, counted in s_gpu.frame.
#include "gpu/gpu_debug_label.h"
#include "gpu/gpu_int.h"
#include "platform/base/im_log.h"

namespace {

gpu_cmdbuf_obj* live_cmdbuf(gpu_cmdbuf handle) {
  gpu_cmdbuf_obj* cmds = s_gpu.cmdbufs.lookup(handle);
  IM_ASSERT(cmds);
  return cmds;
}

// Runs on the GPU's completion thread: touches only the permit and the log.
void gpu_cmdbuf_completed(MTLCommandBuffer& cb, const dispatch_semaphore_t& in_flight) {
  if (cb.status() == MTLCommandBufferStatusError) im_log("GPU error! %s", cb.error().description.c_str());
  dispatch_semaphore_signal(in_flight);
}

}  // namespace

gpu_cmdbuf gpu_cmdbuf_begin(const char* label) {
  gpu_cmdbuf_obj* cmds = s_gpu.cmdbufs.alloc();
  IM_ASSERT(cmds);
  gpu_cmdbuf handle = cmds->slot;
  dispatch_semaphore_wait(*s_gpu.in_flight, DISPATCH_TIME_FOREVER);
  cmds = s_gpu.cmdbufs.lookup(handle);
  cmds->cmds = s_gpu.queue->commandBuffer();
  if (label) cmds->cmds->setLabel(label);
  // The permits of the set-up it began under, by address: a handler holding
  // only a pointer allocates nothing (see gpu_setup for how long they last).
  const dispatch_semaphore_t* in_flight = s_gpu.in_flight;
  cmds->cmds->addCompletedHandler(
      [in_flight](MTLCommandBuffer& cb) { gpu_cmdbuf_completed(cb, *in_flight); });
  ++s_gpu.frame;
  return handle;
}

void gpu_cmdbuf_debug_push(gpu_cmdbuf handle, const char* fmt, ...) {
  gpu_cmdbuf_obj* cmds = live_cmdbuf(handle);
  char name[kGpuDebugLabelSize];
  va_list args;
  va_start(args, fmt);
  gpu_format_debug_label(name, fmt, args);
  va_end(args);
  cmds->cmds->pushDebugGroup(name);
}

void gpu_cmdbuf_debug_push_(gpu_cmdbuf handle, const char* name) {
  live_cmdbuf(handle)->cmds->pushDebugGroup(name);
}

void gpu_cmdbuf_debug_pop(gpu_cmdbuf handle) { live_cmdbuf(handle)->cmds->popDebugGroup(); }

void gpu_cmdbuf_present(gpu_cmdbuf handle, std::shared_ptr<CAMetalDrawable> drawable) {
  live_cmdbuf(handle)->cmds->presentDrawable(std::move(drawable));
}

void gpu_cmdbuf_commit(gpu_cmdbuf handle) { live_cmdbuf(handle)->cmds->commit(); }

void gpu_cmdbuf_wait(gpu_cmdbuf handle) {
  std::shared_ptr<MTLCommandBuffer> cb = live_cmdbuf(handle)->cmds;
  cb->waitUntilCompleted();
}

const std::shared_ptr<MTLCommandBuffer>& gpu_cmdbuf_get_native(gpu_cmdbuf handle) {
  return live_cmdbuf(handle)->cmds;
}

void gpu_destroy_cmdbuf(gpu_cmdbuf handle) {
  GPU_ASSERT_MAIN_THREAD();
  if (handle.id == gpu_invalid_id) return;
  gpu_cmdbuf_obj* cmds = s_gpu.cmdbufs.lookup(handle);
  IM_ASSERT(cmds);
  // A command buffer that was never committed never completes: give its
  // permit back here, or three of them would block the next begin for ever.
  if (cmds->cmds && cmds->cmds->status() == MTLCommandBufferStatusNotEnqueued) {
    dispatch_semaphore_signal(*s_gpu.in_flight);
  }
  cmds->cmds.reset();
  s_gpu.cmdbufs.free(handle);
}
