#include "raster/im_cocoa_images.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "gpu/im_cocoa.h"
#include "platform/base/im_assert.h"
#include "platform/uikit/UIImage.h"
#include "util/image.h"
#include "util/image_draw.h"

namespace {

constexpr uint64_t kPatternOptions = IMGraphicsBufferOptionSingleChannel | IMGraphicsBufferOptionShaderWrite;

gpu_kernel pattern_kernel(const char* name) {
  gpu_kernel_desc desc;
  desc.name = name;
  return gpu_create_kernel(&desc);
}

gpu_texture make_result_texture(uint32_t w, uint32_t h) {
  gpu_texture_desc desc;
  desc.dims_x = w;
  desc.dims_y = h;
  desc.format = gpu_format_r8unorm;
  desc.mips = 0;
  return gpu_create_texture(&desc);
}

// Runs `kernel` over w × h in 16 × 16 groups with texture 0 `in` and, when
// set, texture 1 `out`.
void dispatch_pattern_kernel(gpu_cmdbuf cmds, gpu_kernel kernel, const void* params, uint32_t length,
                             gpu_texture in, gpu_texture out, uint32_t w, uint32_t h) {
  gpu_encoder enc = gpu_compute_begin(cmds);
  gpu_compute_set_kernel(enc, kernel);
  gpu_compute_set_bytes(enc, 0, length, params);
  gpu_compute_set_texture(enc, 0, in);
  if (out.id) gpu_compute_set_texture(enc, 1, out);
  gpu_compute_dispatch(enc, (w + 15) / 16, (h + 15) / 16, 1, 16, 16, 1);
  gpu_compute_end(enc);
  gpu_destroy_encoder(enc);
}

// Copies `from` into `result`, generates its mips, commits without waiting.
void finish_pattern(gpu_cmdbuf cmds, gpu_texture from, gpu_texture result) {
  gpu_encoder blit = gpu_blit_begin(cmds);
  gpu_blit(blit, from, result);
  gpu_blit_generate_mips(blit, result);
  gpu_blit_end(blit);
  gpu_destroy_encoder(blit);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
}

struct flip_params {
  uint32_t width, height;
  uint8_t flip0, flip1;
  uint8_t pad[2];
};
struct seamless_params {
  uint32_t width, height;
  float offset;
};
struct prep_params {
  int32_t width, height;
  float brightness;
  float contrast;
  uint8_t not_inverted;
  uint8_t pad[3];
};
static_assert(sizeof(flip_params) == 12 && sizeof(seamless_params) == 12 && sizeof(prep_params) == 20);

// Output buffer, result texture and kernel pass shared by flip and make
// seamless.
std::shared_ptr<IMTexture> run_pattern_tool(const std::shared_ptr<IMTexture>& input, const char* label,
                                            gpu_kernel kernel, const void* params, uint32_t length) {
  CGSize size = input->size();
  auto out = std::make_shared<IMGraphicsBuffer>(size, kPatternOptions);
  auto w = uint32_t(size.width), h = uint32_t(size.height);
  gpu_texture result = make_result_texture(w, h);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin(label);
  dispatch_pattern_kernel(cmds, kernel, params, length, input->gpuTexture(), out->gpuTexture(), w, h);
  out->gpuAccessedWith(cmds);
  finish_pattern(cmds, out->gpuTexture(), result);
  return std::make_shared<IMTexture>(result);
}

}  // namespace

std::shared_ptr<IMTexture> im_pattern_equalize(const std::shared_ptr<IMTexture>& texture) {
  // Equalisation needs the platform's histogram filters; without them the
  // pattern stays as it is.
  return texture;
}

std::shared_ptr<IMTexture> im_pattern_flip(const std::shared_ptr<IMTexture>& texture, uint32_t flags) {
  static gpu_kernel kernel = pattern_kernel("im_pattern_flip");
  CGSize size = texture->size();
  flip_params p{uint32_t(size.width), uint32_t(size.height), uint8_t(flags & 1), uint8_t((flags >> 1) & 1), {0, 0}};
  return run_pattern_tool(texture, "pattern flip", kernel, &p, sizeof p);
}

std::shared_ptr<IMTexture> im_pattern_make_seamless(const std::shared_ptr<IMTexture>& texture) {
  static gpu_kernel kernel = pattern_kernel("im_pattern_make_seamless");
  CGSize size = texture->size();
  std::srand(unsigned(std::time(nullptr)));
  // The time in seconds alone gives every call within one second the same
  // draw: each call moves on by the golden ratio (mod 1), so two calls in
  // a row never share an offset.
  static double calls = 0;
  calls += 1;
  const double offset = std::fmod(double(std::rand()) * 0x1p-31 + calls * 0.6180339887498949, 1.0);
  seamless_params p{uint32_t(size.width), uint32_t(size.height), float(offset)};
  return run_pattern_tool(texture, "pattern make seamless", kernel, &p, sizeof p);
}

float im_pattern_contrast_factor(float contrast) {
  return contrast < 0 ? 1.0f + 0.75f * contrast : 1.0f + contrast;
}

std::shared_ptr<IMTexture> im_pattern_prep(const std::shared_ptr<UIImage>& image, bool invert, float brightness,
                                           float contrast) {
  if (!image) return nullptr;
  static gpu_kernel kernel = pattern_kernel("im_pattern_prep");
  CGSize points = image->size();
  auto w = uint32_t(points.width), h = uint32_t(points.height);
  if (w == 0 || h == 0) return nullptr;
  auto buffer = std::make_shared<IMGraphicsBuffer>(CGSizeMake(w, h), kPatternOptions);
  CGContextRef c = buffer->lock();
  if (c) {
    CGContextSetGrayFillColor(c, 1, 1);
    CGContextFillRect(c, CGRectMake(0, 0, w, h));
    CGContextDrawImage(c, CGRectMake(0, 0, w, h), image->CGImage());
  }
  buffer->unlockModified(true);
  gpu_texture result = make_result_texture(w, h);
  prep_params p{int32_t(w), int32_t(h), -brightness, im_pattern_contrast_factor(contrast), uint8_t(invert ? 0 : 1),
                {0, 0, 0}};
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("pattern prep");
  dispatch_pattern_kernel(cmds, kernel, &p, sizeof p, buffer->gpuTexture(), gpu_texture{0}, w, h);
  buffer->gpuAccessedWith(cmds);
  finish_pattern(cmds, buffer->gpuTexture(), result);
  return std::make_shared<IMTexture>(result);
}

std::shared_ptr<IMGraphicsBuffer> im_buffer_from_image(const std::shared_ptr<UIImage>& image, bool gpu) {
  IM_ASSERT(image != nullptr);
  std::shared_ptr<UIImage> source = image;
  CGSize size = source->size();
  IM_ASSERT(size.width > 0 && size.height > 0);
  double larger = std::max(size.width, size.height);
  double max_side = gpu_max_texture_size();
  if (larger > max_side) {
    source = image_scaled_to_size(source, size.width * max_side / larger, size.height * max_side / larger);
    if (!source) return nullptr;
    size = source->size();
  }
  auto w = uint32_t(size.width), h = uint32_t(size.height);
  auto buffer = std::make_shared<IMGraphicsBuffer>(CGSizeMake(w, h), 0);
  CGContextRef c = buffer->lock();
  image_draw_upright(c, source, CGRectMake(0, 0, w, h), h);
  buffer->unlockModified(true);
  if (!gpu) return buffer;

  gpu_texture_desc desc;
  desc.dims_x = w;
  desc.dims_y = h;
  desc.format = gpu_format_rgba8unorm;
  desc.mips = 0;
  desc.render_target = true;
  gpu_texture texture = im_try_create_texture(&desc);
  if (!texture.id) return nullptr;
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("");
  gpu_encoder blit = gpu_blit_begin(cmds);
  gpu_blit_rect(blit, buffer->gpuTexture(), texture, 0, 0, 0, 0, int32_t(w), int32_t(h));
  gpu_blit_generate_mips(blit, texture);
  gpu_blit_end(blit);
  gpu_destroy_encoder(blit);
  gpu_cmdbuf_commit(cmds);
  gpu_cmdbuf_wait(cmds);
  gpu_destroy_cmdbuf(cmds);
  return std::make_shared<IMGraphicsBuffer>(texture);
}
