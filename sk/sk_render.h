#pragma once
// One render pass of the live engine: opened on an engine image inside the
// device's command buffer, or wrapped around an encoder the caller opened
// (the screen drawable). Draw operations bind one of the device's pipelines.
#include <cstdint>
#include <memory>

#include "platform/metal/metal.h"
#include "sk/sk_object.h"

struct sk_device_s;
struct sk_image_s;

struct sk_render_s : sk_object {
  ~sk_render_s() override;

  sk_device_s* device = nullptr;  // not counted
  std::shared_ptr<MTLRenderCommandEncoder> encoder;
  uint32_t flags = 0;
  sk_image_s* image = nullptr;  // one reference held, or null for a wrapped encoder
  uint32_t width = 0, height = 0;
  uint32_t format = 2;  // sk_format_rgba8 for wrapped encoders
};

// Wraps the caller's encoder (flags 0, no image, format rgba8); the caller
// ends its own encoder.
sk_render_s* sk_render_create_(sk_device_s* device, std::shared_ptr<MTLRenderCommandEncoder> encoder,
                               uint32_t width, uint32_t height);
