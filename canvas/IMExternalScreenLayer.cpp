#include "canvas/IMExternalScreenLayer.h"

#include <cmath>

#include "gpu/im.h"
#include "gpu/im_cocoa.h"
#include "platform/metal/MTLTexture.h"

IMExternalScreenLayer::IMExternalScreenLayer() {
  setPixelFormat(MTLPixelFormatBGRA8Unorm);
  setFramebufferOnly(true);
  im_cocoa_retain();
  setDevice(im_cocoa_device());
}

IMExternalScreenLayer::~IMExternalScreenLayer() { im_cocoa_release(this); }

void IMExternalScreenLayer::resize(CGSize size) {
  _size = size;
  setDrawableSize(size_t(std::max(0.0, std::round(double(size.width)))),
                  size_t(std::max(0.0, std::round(double(size.height)))));
}

void IMExternalScreenLayer::updateRect(CGRect, gpu_texture texture) {
  const std::shared_ptr<CAMetalDrawable> drawable = nextDrawable();
  if (!drawable || !drawable->texture() || !texture.id) return;
  gpu_texture_desc d;
  d.label = "external drawable";
  d.dims_x = uint32_t(drawable->texture()->width());
  d.dims_y = uint32_t(drawable->texture()->height());
  d.format = gpu_format_rgba8unorm;
  d.mips = 1;
  d.render_target = true;
  d.native = drawable->texture();
  gpu_texture wrapped = gpu_create_texture(&d);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("update ext screen");
  gpu_render_desc rd;
  rd.label = "update ext screen";
  rd.color = wrapped;
  rd.color_load = gpu_load_clear;
  rd.color_store = gpu_store_store;
  gpu_encoder enc = gpu_render_begin(cmds, &rd);
  im_draw_quad_tex(enc, texture, false, 0, 0, float(_size.width), float(_size.height), 1.0f);
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
  gpu_destroy_texture(wrapped);
  gpu_cmdbuf_present(cmds, drawable);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
}
