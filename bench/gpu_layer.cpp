// The GPU layer's own costs: resolving a handle, a command buffer from
// begin to completion, a buffer rewrite inside the in-flight window, and a
// stream map of one quad's vertices.
#include <benchmark/benchmark.h>

#include <vector>

#include "gpu/gpu_int.h"

namespace {

void set_up() {
  static bool done = false;
  if (done) return;
  gpu_setup_desc desc;
  gpu_setup(&desc);
  done = true;
}

gpu_buffer make_buffer(uint32_t bytes, gpu_usage usage) {
  gpu_buffer_desc d;
  d.bytes = bytes;
  d.usage = usage;
  return gpu_create_buffer(&d);
}

void BM_HandleLookup(benchmark::State& state) {
  set_up();
  std::vector<gpu_texture> textures;
  for (int i = 0; i < 200; ++i) {
    gpu_texture_desc d;
    d.dims_x = d.dims_y = 4;
    d.format = gpu_format_r8unorm;
    d.mips = 1;
    textures.push_back(gpu_create_texture(&d));
  }
  size_t i = 0;
  for (auto _ : state) {
    gpu_texture_obj* obj = s_gpu.textures.lookup(textures[i++ % textures.size()]);
    benchmark::DoNotOptimize(obj);
  }
  for (gpu_texture t : textures) gpu_destroy_texture(t);
}
BENCHMARK(BM_HandleLookup);

void BM_CommandBufferRoundTrip(benchmark::State& state) {
  set_up();
  for (auto _ : state) {
    gpu_cmdbuf c = gpu_cmdbuf_begin("bench");
    gpu_cmdbuf_commit(c);
    gpu_cmdbuf_wait(c);
    gpu_destroy_cmdbuf(c);
  }
}
BENCHMARK(BM_CommandBufferRoundTrip);

// Every update lands in the window of the previous binding: the buffer is
// retired and a recycled one put behind the handle.
void BM_BufferRewriteInFlight(benchmark::State& state) {
  set_up();
  gpu_buffer b = make_buffer(4096, gpu_usage_dynamic);
  std::vector<uint8_t> data(4096, 1);
  for (auto _ : state) {
    gpu_cmdbuf c = gpu_cmdbuf_begin("bench");
    s_gpu.buffers.lookup(b)->last_use = s_gpu.frame;  // as a binding would
    gpu_buffer_update(b, 4096, data.data());
    gpu_cmdbuf_commit(c);
    gpu_destroy_cmdbuf(c);
  }
  gpu_destroy_buffer(b);
  gpu_purge_free_buffers();
}
BENCHMARK(BM_BufferRewriteInFlight);

void BM_StreamMapQuad(benchmark::State& state) {
  set_up();
  gpu_buffer b = make_buffer(1 << 20, gpu_usage_stream);
  for (auto _ : state) {
    uint32_t offset;
    void *curr, *term;
    gpu_buffer_stream_map(b, 32, 4, &offset, &curr, &term);
    benchmark::DoNotOptimize(curr);
    gpu_buffer_stream_unmap(b, static_cast<uint8_t*>(curr) + 128);
  }
  gpu_destroy_buffer(b);
  gpu_purge_free_buffers();
}
BENCHMARK(BM_StreamMapQuad);

}  // namespace
