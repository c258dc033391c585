// Buffers that callers rewrite while earlier command buffers may still read
// them: a Metal buffer bound in one of the last three frames is retired and
// replaced instead of waited for; retired buffers come back after four.
#include <cstring>

#include "gpu/gpu_int.h"

namespace {

gpu_buffer_obj* live_buffer(gpu_buffer handle) {
  gpu_buffer_obj* buf = s_gpu.buffers.lookup(handle);
  IM_ASSERT(buf && buf->buffer);
  return buf;
}

void gpu_retire_buffer(std::shared_ptr<MTLBuffer> buffer, uint64_t last_use) {
  s_free_buffers.push_back(gpu_free_buffer{std::move(buffer), last_use});
}

std::shared_ptr<MTLBuffer> gpu_reuse_buffer(uint32_t length) {
  for (auto it = s_free_buffers.begin(); it != s_free_buffers.end(); ++it) {
    if (it->buffer->length() >= length && s_gpu.frame - it->last_use >= 4) {
      std::shared_ptr<MTLBuffer> buffer = std::move(it->buffer);
      s_free_buffers.erase(it);
      return buffer;
    }
  }
  return s_gpu.device->newBufferWithLength(length, MTLResourceStorageModeShared);
}

// Puts another Metal buffer behind the handle when one of the last command
// buffers may still read the current one.
void recycle_if_in_use(gpu_buffer_obj* buf) {
  if (buf->last_use == 0 || s_gpu.frame - buf->last_use > 3) return;
  gpu_retire_buffer(std::move(buf->buffer), buf->last_use);
  buf->buffer = gpu_reuse_buffer(buf->bytes);
  buf->last_use = 0;
}

}  // namespace

gpu_buffer gpu_create_buffer(const gpu_buffer_desc* desc) {
  GPU_ASSERT_MAIN_THREAD();
  IM_ASSERT(desc);
  gpu_buffer_obj* buf = s_gpu.buffers.alloc();
  IM_ASSERT(buf);
  buf->bytes = desc->bytes;
  buf->usage = desc->usage;
  if (desc->native) {
    buf->buffer = desc->native;
  } else {
    MTLResourceOptions options = desc->usage == gpu_usage_immutable
                                     ? MTLResourceStorageModePrivate
                                     : MTLResourceStorageModeShared;
    buf->buffer = s_gpu.device->newBufferWithLength(desc->bytes, options);
  }
  IM_ASSERT(buf->buffer);
  if (desc->label) buf->buffer->setLabel(desc->label);
  return buf->slot;
}

void gpu_destroy_buffer(gpu_buffer handle) {
  GPU_ASSERT_MAIN_THREAD();
  if (handle.id == gpu_invalid_id) return;
  gpu_buffer_obj* buf = s_gpu.buffers.lookup(handle);
  IM_ASSERT(buf);
  *buf = gpu_buffer_obj{};  // back to the state of a fresh slot
  s_gpu.buffers.free(handle);
}

void gpu_buffer_update(gpu_buffer handle, uint32_t bytes, const void* ptr) {
  gpu_buffer_obj* buf = live_buffer(handle);
  IM_ASSERT(bytes <= buf->bytes);
  IM_ASSERT(ptr);
  recycle_if_in_use(buf);
  std::memcpy(buf->buffer->contents(), ptr, bytes);
}

void* gpu_buffer_map(gpu_buffer handle, gpu_map_mode mode) {
  gpu_buffer_obj* buf = live_buffer(handle);
  IM_ASSERT(buf->usage != gpu_usage_immutable || mode == gpu_map_read);
  if (mode == gpu_map_write) recycle_if_in_use(buf);
  return buf->buffer->contents();
}

void gpu_buffer_unmap(gpu_buffer /*handle*/) {}

void gpu_buffer_stream_map(gpu_buffer handle, uint32_t vert_size, uint32_t min_verts,
                           uint32_t* offset, void** curr, void** term) {
  gpu_buffer_obj* buf = live_buffer(handle);
  IM_ASSERT(buf->usage == gpu_usage_stream);
  IM_ASSERT(vert_size > 0);
  GPU_CHECK(uint64_t{min_verts} * vert_size <= buf->bytes, "min_verts * vert_size <= buf->bytes");
  IM_ASSERT(!buf->stream_mapped);
  IM_ASSERT(buf->bytes_written <= buf->bytes);
  if (buf->bytes_written % vert_size != 0) {
    buf->bytes_written += vert_size - buf->bytes_written % vert_size;
  }
  IM_ASSERT(buf->bytes_written % vert_size == 0);
  uint32_t room = buf->bytes_written < buf->bytes ? (buf->bytes - buf->bytes_written) / vert_size : 0;
  if (room < min_verts) {
    gpu_retire_buffer(std::move(buf->buffer), buf->last_use);
    buf->buffer = gpu_reuse_buffer(buf->bytes);
    GPU_CHECK(buf->buffer && buf->buffer->length() >= buf->bytes,
              "buf->buffer.length >= buf->bytes");
    buf->last_use = 0;
    buf->bytes_written = 0;
    buf->bytes = static_cast<uint32_t>(buf->buffer->length());
  }
  uint8_t* contents = static_cast<uint8_t*>(buf->buffer->contents());
  *curr = contents + buf->bytes_written;
  *term = contents + buf->bytes;
  *offset = buf->bytes_written;
  IM_ASSERT(*curr < *term);
  buf->stream_mapped = true;
}

void gpu_buffer_stream_unmap(gpu_buffer handle, void* end) {
  gpu_buffer_obj* buf = live_buffer(handle);
  IM_ASSERT(buf->stream_mapped);
  uint8_t* contents = static_cast<uint8_t*>(buf->buffer->contents());
  GPU_CHECK(static_cast<uint8_t*>(end) > contents, "end > buf->buffer.contents");
  buf->bytes_written = static_cast<uint32_t>(static_cast<uint8_t*>(end) - contents);
  IM_ASSERT(buf->bytes_written <= buf->bytes);
  buf->stream_mapped = false;
}

uint32_t gpu_buffer_get_capacity(gpu_buffer handle) { return live_buffer(handle)->bytes; }

std::shared_ptr<MTLBuffer> gpu_buffer_get_native(gpu_buffer handle) {
  return live_buffer(handle)->buffer;
}

void gpu_purge_free_buffers() {
  s_free_buffers.clear();
}
