#include "tests/raster/pipelines/pipeline_fixture.h"

#include <cstring>

#include "gpu/gpu_int.h"
#include "gpu/im.h"
#include "platform/metal/metal.h"

std::string assertion_of(const std::string& text) {
  std::string out = "\\(";
  for (char c : text) {
    if (std::strchr("\\.^$|()[]{}*+?", c)) out += '\\';
    out += c;
  }
  return out + "\\)";
}

void PipelineTest::SetUp() {
  MTLSetSynchronousExecution(true);
  gpu_setup_desc desc;
  gpu_setup(&desc);
  im_prewarm();
}

void PipelineTest::TearDown() {
  MTLSetSynchronousExecution(false);
  MTLWaitUntilIdle();
}

gpu_texture PipelineTest::texture(gpu_format format, uint32_t w, uint32_t h, bool multisample) {
  gpu_texture_desc d;
  d.dims_x = w;
  d.dims_y = h;
  d.format = format;
  d.mips = 1;
  d.render_target = true;
  if (multisample) {
    d.type = gpu_tex_type_2d_multisample;
  } else {
    d.shader_write = true;
  }
  return gpu_create_texture(&d);
}

gpu_texture PipelineTest::filled(gpu_format format, uint32_t w, uint32_t h,
                                 const std::vector<uint8_t>& pixel) {
  gpu_texture tex = texture(format, w, h);
  std::vector<uint8_t> all;
  for (uint32_t i = 0; i < w * h; ++i) all.insert(all.end(), pixel.begin(), pixel.end());
  gpu_texture_set_bits(tex, 0, 0, static_cast<uint32_t>(all.size()), all.data(), 0);
  return tex;
}

std::vector<uint8_t> PipelineTest::bytes(gpu_texture tex) {
  gpu_texture_desc d;
  gpu_texture_get_desc(tex, &d);
  std::vector<uint8_t> out(size_t{d.dims_x} * d.dims_y * gpu_format_bytes_per_pixel(d.format));
  gpu_texture_read(tex, out.data());
  return out;
}

std::vector<float> PipelineTest::halfs(gpu_texture tex, uint32_t x, uint32_t y) {
  gpu_texture_desc d;
  gpu_texture_get_desc(tex, &d);
  uint32_t channels = gpu_format_channels(d.format);
  std::vector<uint8_t> all = bytes(tex);
  std::vector<float> out;
  for (uint32_t c = 0; c < channels; ++c) {
    uint16_t h;
    std::memcpy(&h, &all[((size_t{y} * d.dims_x + x) * channels + c) * 2], 2);
    out.push_back(mtl_half_to_float(h));
  }
  return out;
}

void PipelineTest::render(gpu_texture target, gpu_load load,
                          const std::function<void(gpu_encoder)>& draw, gpu_texture resolve) {
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("test");
  gpu_render_desc rd;
  rd.color = target;
  rd.color_load = load;
  rd.color_store = resolve.id ? gpu_store_resolve : gpu_store_store;
  rd.resolve = resolve;
  gpu_encoder enc = gpu_render_begin(cmds, &rd);
  draw(enc);
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
  gpu_cmdbuf_commit(cmds);
  gpu_cmdbuf_wait(cmds);
  gpu_destroy_cmdbuf(cmds);
}
