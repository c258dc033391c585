#pragma once
// GPU images and vertex buffers of the live engine: thin reference-counted
// wrappers around texture and buffer handles of the GPU layer, so the engine
// and the rest of the application share one Metal device and its pools.
// Main thread only.
#include <cstdint>
#include <string>

#include "gpu/gpu_metal.h"
#include "sk/sk_object.h"
#include "sk/sk_value.h"

struct sk_device_s;

struct sk_image_s : sk_object {
  ~sk_image_s() override;

  gpu_texture tex = {0};  // never 0 for a live image
  // The pixels are undefined: a pass that would load them clears instead,
  // and reading them is an error. Fill, copy and the end of a pass into the
  // image clear it; the pool sets it when a tile is recycled.
  bool needs_clear = true;
  // While the image waits in a pool: its pixels are 0 outside
  // [held[0], held[2]) x [held[1], held[3]) (x0, y0, x1, y1), when whoever
  // pooled it knew where it drew; otherwise (and once taken out) the whole image.
  uint32_t held[4] = {0, 0, UINT32_MAX, UINT32_MAX};
  uint32_t format = sk_format_rgba16;
  uint32_t height = 0, width = 0;
};

// The Metal-backed image (the only kind).
struct sk_image_metal : sk_image_s {};

struct sk_buffer_s : sk_object {
  ~sk_buffer_s() override;

  gpu_buffer buf = {0};  // never 0 for a live buffer
  uint32_t bytes = 0;
  uint32_t frame = 0;  // device frame that last drew from it
};

struct sk_buffer_metal : sk_buffer_s {};

// A new image with one reference, needing clearing: a render-target texture
// of that format and size, a full mip chain when `mipmapped`.
sk_image_s* sk_device_image_create(sk_device_s* device, uint32_t format, uint32_t width, uint32_t height,
                                   bool mipmapped);
// A mipmapped r16 image holding width * height values (row-major), with its
// mip chain generated.
sk_image_s* sk_image_create_r16(sk_device_s* device, uint32_t width, uint32_t height, const uint16_t* bits);
// A copy of level 0 (width * bytes-per-pixel per row, top row first; rgba8
// bytes are B, G, R, A); the caller frees it with delete[]. Waits until
// every command buffer committed so far has completed, so the pixels are
// never stale. The image must not need clearing.
uint8_t* sk_image_get_bits(sk_image_s* image);
void sk_image_set_debug_name(sk_image_s* image, const char* name);  // null clears it
// Bytes of level 0 of every engine image alive in the process (what tiles,
// stages and snapshots hold), for memory checks.
int64_t sk_image_live_bytes();
uint32_t sk_image_get_width(const sk_image_s* image);
uint32_t sk_image_get_height(const sk_image_s* image);
uint32_t sk_image_get_format(const sk_image_s* image);
void sk_image_reference(sk_image_s* image);

// A CPU-shared vertex buffer of `bytes` (non-zero) bytes, frame 0.
sk_buffer_s* sk_device_buffer_create(sk_device_s* device, uint32_t bytes);
void* sk_buffer_contents(sk_buffer_s* buffer);
// The range must lie inside the buffer; the storage is shared, so nothing
// else is needed.
void sk_buffer_did_modify(sk_buffer_s* buffer, uint32_t base, uint32_t length);
uint32_t sk_buffer_get_size(const sk_buffer_s* buffer);
