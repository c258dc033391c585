#include "sk/sk_image.h"

#include <atomic>
#include <cstring>

#include "platform/metal/metal.h"
#include "sk/sk_device_metal.h"

namespace {

std::atomic<int64_t> g_image_bytes{0};

int64_t level0_bytes(const sk_image_s* image) {
  return int64_t{image->width} * image->height * sk_format_bpp(image->format);
}

gpu_format gpu_format_of(uint32_t format) {
  switch (format) {
    case sk_format_r8: return gpu_format_r8unorm;
    case sk_format_r16: return gpu_format_r16unorm;
    case sk_format_rgba8: return gpu_format_rgba8unorm;
    default: return gpu_format_rgba16unorm;
  }
}

}  // namespace

sk_image_s::~sk_image_s() {
  g_image_bytes -= level0_bytes(this);
  gpu_destroy_texture(tex);
}

int64_t sk_image_live_bytes() { return g_image_bytes.load(std::memory_order_relaxed); }

sk_buffer_s::~sk_buffer_s() { gpu_destroy_buffer(buf); }

sk_image_s* sk_device_image_create(sk_device_s* device, uint32_t format, uint32_t width, uint32_t height,
                                   bool mipmapped) {
  IM_ASSERT(device && width && height);
  IM_ASSERT(format <= sk_format_rgba16);
  auto* image = new sk_image_metal();
  image->format = format;
  image->width = width;
  image->height = height;
  gpu_texture_desc desc;
  desc.dims_x = width;
  desc.dims_y = height;
  desc.format = gpu_format_of(format);
  desc.mips = mipmapped ? 0 : 1;
  desc.render_target = true;
  image->tex = gpu_create_texture(&desc);
  IM_ASSERT(image->tex.id != 0);
  g_image_bytes += level0_bytes(image);
  return image;
}

sk_image_s* sk_image_create_r16(sk_device_s* device, uint32_t width, uint32_t height, const uint16_t* bits) {
  IM_ASSERT(device && width && height && bits);
  auto* metal = static_cast<sk_device_metal*>(device);
  sk_image_s* image = sk_device_image_create(device, sk_format_r16, width, height, true);
  gpu_texture_set_bits(image->tex, 0, 0, width * height * 2, bits, 0);
  bool own = !metal->commandBuffer;
  std::shared_ptr<MTLCommandBuffer> cmds = own ? metal->commandQueue->commandBuffer() : metal->commandBuffer;
  auto blit = cmds->blitCommandEncoder();
  blit->generateMipmapsForTexture(gpu_texture_get_native(image->tex));
  blit->endEncoding();
  if (own) cmds->commit();
  else metal->work += uint64_t{width} * height;  // the levels below level 0 together
  image->needs_clear = false;
  return image;
}

uint8_t* sk_image_get_bits(sk_image_s* image) {
  IM_ASSERT(image && !image->needs_clear);
  // Every command buffer committed so far, and so every pass that drew into
  // the image, finishes first; work a run holds back is committed.
  sk_device_commit_runs();
  MTLWaitUntilIdle();
  size_t row = size_t{image->width} * sk_format_bpp(image->format);
  auto* bits = new uint8_t[row * image->height];
  auto texture = gpu_texture_get_native(image->tex);
  texture->getBytes(bits, row, MTLRegionMake2D(0, 0, image->width, image->height), 0);
  return bits;
}

void sk_image_set_debug_name(sk_image_s* image, const char* name) {
  IM_ASSERT(image);
  gpu_texture_get_native(image->tex)->setLabel(name ? name : "");
}

uint32_t sk_image_get_width(const sk_image_s* image) { return image->width; }
uint32_t sk_image_get_height(const sk_image_s* image) { return image->height; }
uint32_t sk_image_get_format(const sk_image_s* image) { return image->format; }

void sk_image_reference(sk_image_s* image) {
  IM_ASSERT(image && image->ref_count > 0);
  add_ref(image);
}

sk_buffer_s* sk_device_buffer_create(sk_device_s* device, uint32_t bytes) {
  IM_ASSERT(device && bytes);
  auto* buffer = new sk_buffer_metal();
  gpu_buffer_desc desc;
  desc.bytes = bytes;
  desc.usage = gpu_usage_stream;
  buffer->buf = gpu_create_buffer(&desc);
  IM_ASSERT(buffer->buf.id != 0);
  buffer->bytes = bytes;
  return buffer;
}

void* sk_buffer_contents(sk_buffer_s* buffer) {
  IM_ASSERT(buffer);
  return gpu_buffer_get_native(buffer->buf)->contents();
}

void sk_buffer_did_modify(sk_buffer_s* buffer, uint32_t base, uint32_t length) {
  IM_ASSERT(buffer);
  IM_ASSERT(base < buffer->bytes && uint64_t{base} + length <= buffer->bytes);
}

uint32_t sk_buffer_get_size(const sk_buffer_s* buffer) { return buffer->bytes; }
