#include "gpu/im_cocoa.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "gpu/gpu_int.h"
#include "gpu/im.h"
#include "gpu/im_caches.h"
#include "platform/base/im_assert.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/MTLDevice.h"
#include "platform/metal/MTLShader.h"
#include "platform/uikit/UIImage.h"

namespace {

std::shared_ptr<MTLDevice> s_device;
gpu_pipeline s_preview_pipeline = {0};
uint64_t s_texture_memory_limit = 0;

// Bytes of a texture with its mip chain (an upper bound for 2-D formats).
uint64_t texture_bytes(const gpu_texture_desc& d) {
  uint64_t bpp = gpu_format_bytes_per_pixel(d.format);
  uint64_t total = 0;
  uint32_t mips = d.mips ? d.mips : uint32_t(gpu_calc_mip_count(d.dims_x, d.dims_y));
  for (uint32_t i = 0; i < mips; ++i) {
    uint64_t w = std::max<uint64_t>(d.dims_x >> i, 1), h = std::max<uint64_t>(d.dims_y >> i, 1);
    total += w * h * bpp;
  }
  return total;
}

}  // namespace

void im_cocoa_retain() {
  if (s_device) return;
  s_device = MTLCreateSystemDefaultDevice();
  gpu_setup_desc desc;
  desc.device = s_device;
  desc.queue = s_device->newCommandQueue();
  gpu_setup(&desc);
  im_prewarm();
  // The platform has no video texture cache: nothing else to create.
}

std::shared_ptr<MTLDevice> im_cocoa_device() { return s_device; }

im_float4x4 im_matrix_to_float(const CATransform3D& t) {
  const CGFloat src[16] = {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
                           t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
  im_float4x4 out;
  for (int i = 0; i < 16; ++i) out.m[i] = float(src[i]);
  return out;
}

int32_t im_blend_to_shader(int32_t key) {
  static const int32_t table[21] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 17, 18};
  if (key < 1 || key > 21) return 0;
  return table[key - 1];
}

std::string im_blend_mode_name(uint32_t mode) {
  static const char* const names[24] = {
      "Normal",     "Multiply",   "Screen",     "Overlay",    "Darken",     "Lighten",
      "Color Dodge", "Color Burn", "Soft Light", "Hard Light", "Difference", "Exclusion",
      "Hue",        "Saturation", "Color",      "Luminosity", "Erase",      "On",
      "Under",      "Replace",    "Add",        "Subtract",   "Pin Light",  "Vivid Light"};
  if (mode >= 24) return "";
  return NSBundle::mainBundle()->localizedStringForKey(names[mode], "", "");
}

void im_pattern_draw_preview(gpu_encoder enc, gpu_texture tex, float u_offset, float v_offset, float u_scale,
                             float v_scale) {
  IM_ASSERT(tex.id);
  if (!s_preview_pipeline.id) {
    s_preview_pipeline = _make_pipeline("pattern preview", "im_pattern_preview_vs", "im_pattern_preview_fs",
                                        gpu_format_rgba8unorm, gpu_blend_none, false);
  }
  const float block[4] = {u_offset, v_offset, u_scale, v_scale};
  gpu_render_set_pipeline(enc, s_preview_pipeline);
  gpu_render_set_bytes(enc, gpu_stage_vertex, 0, sizeof block, block);
  gpu_render_set_buffer(enc, gpu_stage_vertex, 1, im_quad_vertex_buffer(), 0);
  gpu_render_set_texture(enc, gpu_stage_fragment, 0, tex);
  gpu_render_draw_indexed(enc, gpu_prim_triangle, im_quad_index_buffer(), 0, 6, 1);
}

bool im_mps_supported() { return false; }

void im_mps_gaussian_blur(gpu_cmdbuf cmds, gpu_texture src, gpu_texture dst, float sigma) {
  gpu_texture_desc d;
  gpu_texture_get_desc(src, &d);
  im_draw_blur(cmds, src, dst, false, sigma / float(d.dims_x), sigma / float(d.dims_y));
}

void im_mps_lanczos_scale(gpu_cmdbuf cmds, gpu_texture src, gpu_texture dst) {
  im_draw_texture_over(cmds, "lanczos", src, dst, true, nullptr);
}

void im_mps_lanczos_scale_rect(gpu_cmdbuf cmds, gpu_texture src, gpu_texture dst, float x, float y, float w,
                               float h) {
  gpu_texture_desc sd, dd;
  gpu_texture_get_desc(src, &sd);
  gpu_texture_get_desc(dst, &dd);
  if (!(w > 0 && h > 0) || sd.dims_x == 0 || sd.dims_y == 0) return;
  // A target pixel samples its source point's 2 x 2 neighbours: one source
  // pixel more on each side, scaled, and one target pixel more for the
  // rounding.
  const double sx = double(dd.dims_x) / sd.dims_x, sy = double(dd.dims_y) / sd.dims_y;
  const auto span = [](double lo, double hi, double scale, uint32_t limit, uint32_t* a, uint32_t* b) {
    *a = uint32_t(std::clamp(std::floor((lo - 1) * scale) - 1, 0.0, double(limit)));
    *b = uint32_t(std::clamp(std::ceil((hi + 1) * scale) + 1, 0.0, double(limit)));
  };
  uint32_t x0, x1, y0, y1;
  span(x, double(x) + w, sx, dd.dims_x, &x0, &x1);
  span(y, double(y) + h, sy, dd.dims_y, &y0, &y1);
  if (x0 >= x1 || y0 >= y1) return;
  // A scissor keeps the values of the pixels it lets through: the part's
  // pixels get the same coordinates to the last bit as in a whole rescale,
  // and only the part the change reaches is drawn.
  const float rect[4] = {float(x0), float(y0), float(x1 - x0), float(y1 - y0)};
  if (sd.format == dd.format && sd.format == gpu_format_rgba8unorm) {
    const float part[4] = {float(x0), float(y0), float(x1 - x0), float(y1 - y0)};
    im_draw_texture_part(cmds, "lanczos", src, dst, rect, part);
  } else {
    im_draw_texture_over(cmds, "lanczos", src, dst, false, rect);
  }
}

std::shared_ptr<UIImage> im_image_from_texture(gpu_texture tex) {
  gpu_texture_desc d;
  gpu_texture_get_desc(tex, &d);
  CGContextRef c = CGBitmapContextCreate(nullptr, d.dims_x, d.dims_y, 8, size_t(d.dims_x) * 4,
                                         CGColorSpaceCreateDeviceRGB(),
                                         kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  if (!c) return nullptr;
  gpu_texture_read(tex, CGBitmapContextGetData(c));
  return UIImage::imageWithCGImage(CGBitmapContextCreateImage(c), 1, UIImageOrientationUp);
}

gpu_texture im_try_create_texture(const gpu_texture_desc* desc) {
  if (!desc || desc->dims_x == 0 || desc->dims_y == 0) return gpu_texture{0};
  uint32_t max_side = gpu_max_texture_size();
  if (desc->dims_x > max_side || desc->dims_y > max_side) return gpu_texture{0};
  uint64_t bytes = texture_bytes(*desc);
  if (s_texture_memory_limit && bytes > s_texture_memory_limit) return gpu_texture{0};
  // The texture's memory must be available now; creation would stop the
  // program otherwise.
  void* probe = ::operator new(size_t(bytes), std::nothrow);
  if (!probe) return gpu_texture{0};
  ::operator delete(probe);
  return gpu_create_texture(desc);
}

void im_set_texture_memory_limit(uint64_t bytes) { s_texture_memory_limit = bytes; }
