#include "sk/sk_render.h"

#include "sk/sk_image.h"

sk_render_s::~sk_render_s() { release_if_set(image); }

sk_render_s* sk_render_create_(sk_device_s* device, std::shared_ptr<MTLRenderCommandEncoder> encoder,
                               uint32_t width, uint32_t height) {
  IM_ASSERT(device && encoder && width && height);
  auto* render = new sk_render_s();
  render->device = device;
  render->encoder = std::move(encoder);
  render->width = width;
  render->height = height;
  render->format = sk_format_rgba8;
  return render;
}
