// Full-canvas composite: one 4096 x 4096 BGRA8 layer drawn premultiplied
// "over" another through a render pass, at 1 worker and at all cores, next
// to pixman's OVER on the same buffers and a plain memcpy of the same bytes.
// Three shader shapes: fixed-function blending, a destination-reading float
// shader, and a shader that writes the target's bytes directly.
// Rates are in pixels per second (items_per_second).
#include <pixman.h>

#include <cstring>
#include <thread>
#include <vector>

#include "bench/metal_bench.h"
#include "platform/metal/metal.h"
#include "platform/metal/metal_span_ops.h"

namespace {

constexpr int kSide = 4096;

struct Scene {
  std::shared_ptr<MTLDevice> device = MTLCreateSystemDefaultDevice();
  std::shared_ptr<MTLCommandQueue> queue = device->newCommandQueue();
  std::shared_ptr<MTLTexture> layer, canvas;
  std::shared_ptr<MTLRenderPipelineState> fixedBlend, destinationRead, direct;
  std::shared_ptr<MTLSamplerState> sampler;

  Scene() {
    MTLRegisterVertexFunction(
        "bench_fullscreen_vs", 2, [](const MTLVertexIn& in, MTLVertexOut& out) {
          // Two triangles over the target, uv 0..1 with v down.
          static const float xy[6][2] = {{-1, 1}, {1, 1}, {-1, -1}, {-1, -1}, {1, 1}, {1, -1}};
          const float* p = xy[in.vertexID % 6];
          out.position = float4{p[0], p[1], 0, 1};
          out.varyings[0] = (p[0] + 1) * 0.5f;
          out.varyings[1] = (1 - p[1]) * 0.5f;
        });
    MTLRegisterFragmentFunction(
        "bench_layer_fs", 2, [](MTLFragmentSpan& s) { s.sample(0, 0, 0, s.color); }, false);
    MTLRegisterFragmentFunction("bench_over_fs", 2, [](MTLFragmentSpan& s) {
      float4 src[kMTLMaxSpan];
      s.sample(0, 0, 0, src);
      for (int i = 0; i < s.count; ++i)
        s.color[i] = src[i] + s.color[i] * (1.0f - mtl_splat_alpha(src[i]));
    });
    // The composite shape a layer shader can take: write the target's bytes
    // directly when the layer maps texel for pixel, else the float path.
    MTLRegisterFragmentFunction(
        "bench_over_direct_fs", 2,
        [](MTLFragmentSpan& s) {
          const MTLTexture* tex = s.args->texture(0);
          float2 uv{s.varyings[0], s.varyings[1]}, dx{s.ddx[0], s.ddx[1]}, dy{s.ddy[0], s.ddy[1]};
          if (s.target && s.targetFormat == MTLPixelFormatBGRA8Unorm &&
              tex->pixelFormat() == MTLPixelFormatBGRA8Unorm) {
            if (const uint8_t* row =
                    tex->alignedTexelRow(*s.args->sampler(0), uv, dx, dy, s.count)) {
              mtl_premultiplied_over_bgra8(row, s.target, s.count);
              s.wroteTarget = true;
              return;
            }
          }
          float4 src[kMTLMaxSpan];
          s.sample(0, 0, 0, src);
          s.loadDestination();
          for (int i = 0; i < s.count; ++i)
            s.color[i] = src[i] + s.color[i] * (1.0f - mtl_splat_alpha(src[i]));
        },
        false);
    auto lib = device->newDefaultLibrary();
    MTLRenderPipelineDescriptor pd;
    pd.vertexFunction = lib->newFunctionWithName("bench_fullscreen_vs");
    pd.fragmentFunction = lib->newFunctionWithName("bench_layer_fs");
    auto& c = pd.colorAttachments[0];
    c.pixelFormat = MTLPixelFormatBGRA8Unorm;
    c.blendingEnabled = true;
    c.sourceRGBBlendFactor = c.sourceAlphaBlendFactor = MTLBlendFactorOne;
    c.destinationRGBBlendFactor = c.destinationAlphaBlendFactor = MTLBlendFactorOneMinusSourceAlpha;
    fixedBlend = device->newRenderPipelineStateWithDescriptor(pd, nullptr);
    pd.fragmentFunction = lib->newFunctionWithName("bench_over_fs");
    c.blendingEnabled = false;
    destinationRead = device->newRenderPipelineStateWithDescriptor(pd, nullptr);
    pd.fragmentFunction = lib->newFunctionWithName("bench_over_direct_fs");
    direct = device->newRenderPipelineStateWithDescriptor(pd, nullptr);
    sampler = device->newSamplerStateWithDescriptor(MTLSamplerDescriptor{});
    auto d = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatBGRA8Unorm,
                                                                      kSide, kSide, false);
    d.usage = MTLTextureUsageRenderTarget | MTLTextureUsageShaderRead;
    layer = device->newTextureWithDescriptor(d);
    canvas = device->newTextureWithDescriptor(d);
    fill(*layer, 0x80402010u, 7);
    fill(*canvas, 0xFF306090u, 3);
  }

  static void fill(MTLTexture& t, uint32_t base, uint32_t step) {
    std::vector<uint32_t> px(static_cast<size_t>(kSide) * kSide);
    for (size_t i = 0; i < px.size(); ++i) {
      uint32_t a = (base >> 24) - static_cast<uint32_t>(i * step % 64);
      uint32_t c = std::min(a, (base >> ((i % 3) * 8)) & 0xFF);
      px[i] = (a << 24) | (c << 16) | (c << 8) | c;  // premultiplied
    }
    t.replaceRegion(MTLRegionMake2D(0, 0, kSide, kSide), 0, px.data(), kSide * 4);
  }

  void composite(const std::shared_ptr<MTLRenderPipelineState>& pipe) {
    auto cb = queue->commandBuffer();
    MTLRenderPassDescriptor d;
    d.colorAttachments[0].texture = canvas;
    d.colorAttachments[0].loadAction = MTLLoadActionLoad;
    auto enc = cb->renderCommandEncoderWithDescriptor(d);
    enc->setRenderPipelineState(pipe);
    enc->setFragmentTexture(layer, 0);
    enc->setFragmentSamplerState(sampler, 0);
    enc->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
    enc->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void compositeWith(benchmark::State& state, std::shared_ptr<MTLRenderPipelineState> Scene::*pipe) {
  Scene& s = scene();  // built outside the timed loop
  MTLSetWorkerCount(MTLBenchWorkers(state));
  for (auto _ : state) s.composite(s.*pipe);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_MetalOverFixedBlend(benchmark::State& state) { compositeWith(state, &Scene::fixedBlend); }

void BM_MetalOverDestinationRead(benchmark::State& state) {
  compositeWith(state, &Scene::destinationRead);
}

void BM_MetalOverDirectWrite(benchmark::State& state) { compositeWith(state, &Scene::direct); }

void BM_PixmanOver(benchmark::State& state) {
  Scene& s = scene();
  unsigned threads = MTLBenchWorkers(state);
  auto* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide,
                                       reinterpret_cast<uint32_t*>(s.layer->levelData(0)),
                                       static_cast<int>(s.layer->levelBytesPerRow(0)));
  auto* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide,
                                       reinterpret_cast<uint32_t*>(s.canvas->levelData(0)),
                                       static_cast<int>(s.canvas->levelBytesPerRow(0)));
  for (auto _ : state) {
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
      int y0 = kSide * static_cast<int>(t) / static_cast<int>(threads);
      int y1 = kSide * static_cast<int>(t + 1) / static_cast<int>(threads);
      auto job = [=] {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, y0, 0, 0, 0, y0, kSide,
                                 y1 - y0);
      };
      if (threads == 1) {
        job();
      } else {
        pool.emplace_back(job);
      }
    }
    for (auto& t : pool) t.join();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_Memcpy(benchmark::State& state) {
  Scene& s = scene();
  size_t bytes = static_cast<size_t>(kSide) * kSide * 4;
  for (auto _ : state) {
    std::memcpy(s.canvas->levelData(0), s.layer->levelData(0), bytes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

MTL_BENCH_BOTH(BM_MetalOverFixedBlend, benchmark::kMillisecond);
MTL_BENCH_BOTH(BM_MetalOverDestinationRead, benchmark::kMillisecond);
MTL_BENCH_BOTH(BM_MetalOverDirectWrite, benchmark::kMillisecond);
MTL_BENCH_BOTH(BM_PixmanOver, benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
