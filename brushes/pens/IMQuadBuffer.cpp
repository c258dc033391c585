/*
 * Holds quads of four vertices in a GPU buffer that is either created here for streaming or passed
 * in by the caller. Writers map the buffer, fill it and call unmap with the number of quads
 * written. That count, not the capacity, decides how much debugSaveObj exports.
 */
#include "brushes/pens/IMQuadBuffer.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/metal/MTLBuffer.h"

IMQuadBuffer::IMQuadBuffer(uint32_t quads, uint64_t options) : _quadCapacity(quads), _options(options) {
  gpu_buffer_desc d;
  d.bytes = quads * kQuadBytes;
  d.label = "IMQuadBuffer";
  d.usage = gpu_usage_stream;
  _buffer = gpu_create_buffer(&d);
}

// A buffer passed in counts as already full, and it is destroyed with this object unless options
// contains kNotOwned.
IMQuadBuffer::IMQuadBuffer(gpu_buffer buffer, uint32_t quads, uint64_t options)
    : _buffer(buffer), _quads(quads), _quadCapacity(quads), _options(options) {}

IMQuadBuffer::~IMQuadBuffer() {
  if (!(_options & kNotOwned) && _buffer.id) gpu_destroy_buffer(_buffer);
}

float* IMQuadBuffer::mapBuffer(uint32_t) { return static_cast<float*>(gpu_buffer_map(_buffer, gpu_map_write)); }

float* IMQuadBuffer::mapBufferKeeping(uint32_t keep) {
  // Held so that the bytes stay readable when the map moves to another buffer.
  const std::shared_ptr<MTLBuffer> was = gpu_buffer_get_native(_buffer);
  float* v = mapBuffer(keep);
  // If the map returned the same memory, the kept quads are already in place; otherwise the first
  // keep quads are copied across.
  if (keep && v != was->contents()) std::memcpy(v, was->contents(), size_t(keep) * kQuadBytes);
  return v;
}

const float* IMQuadBuffer::quads() const {
  return static_cast<const float*>(gpu_buffer_map(_buffer, gpu_map_read));
}

void IMQuadBuffer::unmap(uint32_t quads) {
  gpu_buffer_unmap(_buffer);
  _quads = quads;
}

bool IMQuadBuffer::debugSaveObj(const std::string& path) const {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const float* v = static_cast<const float*>(gpu_buffer_map(_buffer, gpu_map_read));
  for (uint32_t i = 0; v && i < _quads * 4; ++i) std::fprintf(f, "v %f %f %f\n", v[3 * i], v[3 * i + 1], 0.0);
  if (v) gpu_buffer_unmap(_buffer);
  std::fputs("vt 0 0 0\nvt 1 0 0\nvt 1 1 0\nvt 0 1 0\ns off\n", f);
  // OBJ indices start at 1, so quad 0 uses vertices 1 to 4 and quad 1 uses 5 to 8.
  for (uint32_t q = 0; q < _quads; ++q)
    std::fprintf(f, "f %u/1 %u/2 %u/3 %u/4\n", 4 * q + 1, 4 * q + 2, 4 * q + 3, 4 * q + 4);
  return std::fclose(f) == 0;
}
