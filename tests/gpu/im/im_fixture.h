#pragma once
// Shared set-up for the tests that drive the engine's passes: the GPU layer
// on the default device with synchronous execution, the pre-warmed helpers,
// and small texture tools. Defined in this header alone, so that every test
// program of such passes can use it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "gpu/gpu_int.h"
#include "gpu/im.h"
#include "gpu/im_caches.h"
#include "tests/gpu/assertion_pattern.h"

class ImTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MTLSetSynchronousExecution(true);
    gpu_setup_desc desc;
    gpu_setup(&desc);
    im_prewarm();
  }

  void TearDown() override {
    MTLSetSynchronousExecution(false);
    MTLWaitUntilIdle();
  }

  // A render target of one level, writable by shaders unless multisample.
  static gpu_texture texture(gpu_format format, uint32_t w, uint32_t h, bool multisample = false) {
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

  // A dynamic buffer holding `size` bytes from `data`.
  static gpu_buffer buffer(const void* data, size_t size) {
    gpu_buffer_desc d;
    d.bytes = static_cast<uint32_t>(size);
    d.usage = gpu_usage_dynamic;
    gpu_buffer b = gpu_create_buffer(&d);
    gpu_buffer_update(b, d.bytes, data);
    return b;
  }

  // A texture whose every pixel holds `pixel` (one pixel's bytes).
  static gpu_texture filled(gpu_format format, uint32_t w, uint32_t h,
                            const std::vector<uint8_t>& pixel) {
    gpu_texture tex = texture(format, w, h);
    std::vector<uint8_t> all;
    for (uint32_t i = 0; i < w * h; ++i) all.insert(all.end(), pixel.begin(), pixel.end());
    gpu_texture_set_bits(tex, 0, 0, static_cast<uint32_t>(all.size()), all.data(), 0);
    return tex;
  }

  static std::vector<uint8_t> bytes(gpu_texture tex) {
    gpu_texture_desc d;
    gpu_texture_get_desc(tex, &d);
    std::vector<uint8_t> out(size_t{d.dims_x} * d.dims_y * gpu_format_bytes_per_pixel(d.format));
    gpu_texture_read(tex, out.data());
    return out;
  }

  // Channel values of pixel (x, y) of a half-float texture.
  static std::vector<float> halfs(gpu_texture tex, uint32_t x, uint32_t y) {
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

  // Runs `work` on a command buffer, then commits it and waits for it.
  static void with_cmdbuf(const std::function<void(gpu_cmdbuf)>& work) {
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("test");
    work(cmds);
    gpu_cmdbuf_commit(cmds);
    gpu_cmdbuf_wait(cmds);
    gpu_destroy_cmdbuf(cmds);
  }

  // Runs `draw` in a render pass on `target` (resolving into `resolve` when
  // given) and waits for it.
  static void render(gpu_texture target, gpu_load load,
                     const std::function<void(gpu_encoder)>& draw,
                     gpu_texture resolve = gpu_texture{0}) {
    with_cmdbuf([&](gpu_cmdbuf cmds) {
      gpu_render_desc rd;
      rd.color = target;
      rd.color_load = load;
      rd.color_store = resolve.id ? gpu_store_resolve : gpu_store_store;
      rd.resolve = resolve;
      gpu_encoder enc = gpu_render_begin(cmds, &rd);
      draw(enc);
      gpu_render_end(enc);
      gpu_destroy_encoder(enc);
    });
  }

  // Runs `work` in a compute pass and waits for it.
  static void compute(const std::function<void(gpu_encoder)>& work) {
    with_cmdbuf([&](gpu_cmdbuf cmds) {
      gpu_encoder enc = gpu_compute_begin(cmds);
      work(enc);
      gpu_compute_end(enc);
      gpu_destroy_encoder(enc);
    });
  }
};
