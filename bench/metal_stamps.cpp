// Stamp throughput: 10,000 textured 32-pixel quads, one instanced draw,
// premultiplied blending into a 1024 x 1024 R16F target, at 1 worker and at
// all cores. Rate: stamps per second (items_per_second). Also the stroke
// stage's per-tile pass: 4x multisampled R16F, 200 stamps, resolve.
#include <random>
#include <vector>

#include "bench/metal_bench.h"
#include "platform/metal/metal.h"

namespace {

constexpr int kStamps = 10000;
constexpr int kTarget = 1024;

struct Stamp {
  float x, y, size, opacity;  // pixels
};

struct Scene {
  std::shared_ptr<MTLDevice> device = MTLCreateSystemDefaultDevice();
  std::shared_ptr<MTLCommandQueue> queue = device->newCommandQueue();
  std::shared_ptr<MTLTexture> target, nib;
  std::shared_ptr<MTLBuffer> stamps;
  std::shared_ptr<MTLRenderPipelineState> pipeline;
  std::shared_ptr<MTLSamplerState> sampler;

  Scene() {
    MTLRegisterVertexFunction("bench_stamp_vs", 3, [](const MTLVertexIn& in, MTLVertexOut& out) {
      static const float corner[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
      const Stamp& s = in.args->buffer<Stamp>(0)[in.instanceID];
      const float* c = corner[in.vertexID % 6];
      float px = s.x + (c[0] - 0.5f) * s.size, py = s.y + (c[1] - 0.5f) * s.size;
      out.position = float4{px / kTarget * 2 - 1, 1 - py / kTarget * 2, 0, 1};
      out.varyings[0] = c[0];
      out.varyings[1] = c[1];
      out.varyings[2] = s.opacity;
    });
    MTLRegisterFragmentFunction(
        "bench_stamp_fs", 3,
        [](MTLFragmentSpan& s) {
          float4 nib[kMTLMaxSpan];
          s.sample(0, 0, 0, nib);
          float opacity = s.varyings[2];
          for (int i = 0; i < s.count; ++i) s.color[i] = make_float4(nib[i][0] * opacity);
        },
        false);
    auto lib = device->newDefaultLibrary();
    MTLRenderPipelineDescriptor pd;
    pd.vertexFunction = lib->newFunctionWithName("bench_stamp_vs");
    pd.fragmentFunction = lib->newFunctionWithName("bench_stamp_fs");
    auto& c = pd.colorAttachments[0];
    c.pixelFormat = MTLPixelFormatR16Float;
    c.blendingEnabled = true;
    c.sourceRGBBlendFactor = c.sourceAlphaBlendFactor = MTLBlendFactorOne;
    c.destinationRGBBlendFactor = c.destinationAlphaBlendFactor = MTLBlendFactorOneMinusSourceAlpha;
    pipeline = device->newRenderPipelineStateWithDescriptor(pd, nullptr);
    MTLSamplerDescriptor sd;
    sd.minFilter = sd.magFilter = MTLSamplerMinMagFilterLinear;
    sampler = device->newSamplerStateWithDescriptor(sd);
    auto td = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatR16Float,
                                                                       kTarget, kTarget, false);
    td.usage = MTLTextureUsageRenderTarget | MTLTextureUsageShaderRead;
    target = device->newTextureWithDescriptor(td);
    nib = device->newTextureWithDescriptor(MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
        MTLPixelFormatR8Unorm, 64, 64, false));
    std::vector<uint8_t> round(64 * 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        float dx = (x + 0.5f - 32) / 32, dy = (y + 0.5f - 32) / 32;
        float r = 1 - (dx * dx + dy * dy);
        round[y * 64 + x] = static_cast<uint8_t>(r > 0 ? r * 255 : 0);
      }
    nib->replaceRegion(MTLRegionMake2D(0, 0, 64, 64), 0, round.data(), 64);
    std::vector<Stamp> list;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> pos(16, kTarget - 16), op(0.05f, 0.3f);
    for (int i = 0; i < kStamps; ++i) list.push_back({pos(rng), pos(rng), 32, op(rng)});
    stamps = device->newBufferWithBytes(list.data(), list.size() * sizeof(Stamp), 0);
  }

  void draw() {
    auto cb = queue->commandBuffer();
    MTLRenderPassDescriptor d;
    d.colorAttachments[0].texture = target;
    d.colorAttachments[0].loadAction = MTLLoadActionClear;
    auto enc = cb->renderCommandEncoderWithDescriptor(d);
    enc->setRenderPipelineState(pipeline);
    enc->setVertexBuffer(stamps, 0, 0);
    enc->setFragmentTexture(nib, 0);
    enc->setFragmentSamplerState(sampler, 0);
    enc->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6, kStamps);
    enc->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
  }
};

// The stroke stage's shape: per 256 x 256 tile, a 4x multisample R16F pass
// (memoryless) with 200 stamps, resolved into the tile.
struct TileScene {
  Scene& base;
  std::shared_ptr<MTLTexture> msaa, tile;
  std::shared_ptr<MTLRenderPipelineState> pipeline;
  std::shared_ptr<MTLBuffer> stamps;

  explicit TileScene(Scene& b) : base(b) {
    auto lib = base.device->newDefaultLibrary();
    MTLRenderPipelineDescriptor pd = base.pipeline->descriptor();
    pd.rasterSampleCount = 4;
    pipeline = base.device->newRenderPipelineStateWithDescriptor(pd, nullptr);
    auto d = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatR16Float, 256,
                                                                      256, false);
    d.usage = MTLTextureUsageRenderTarget | MTLTextureUsageShaderRead;
    tile = base.device->newTextureWithDescriptor(d);
    d.textureType = MTLTextureType2DMultisample;
    d.sampleCount = 4;
    d.storageMode = MTLStorageModeMemoryless;
    d.usage = MTLTextureUsageRenderTarget;
    msaa = base.device->newTextureWithDescriptor(d);
    // Stamps placed in the first 256 x 256 of the 1024 target's coordinates.
    std::vector<Stamp> list;
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> pos(0, 1024), op(0.05f, 0.3f);
    for (int i = 0; i < 200; ++i) list.push_back({pos(rng), pos(rng), 32 * 4, op(rng)});
    stamps = base.device->newBufferWithBytes(list.data(), list.size() * sizeof(Stamp), 0);
  }

  void flush() {
    auto cb = base.queue->commandBuffer();
    MTLRenderPassDescriptor d;
    d.colorAttachments[0].texture = msaa;
    d.colorAttachments[0].loadAction = MTLLoadActionClear;
    d.colorAttachments[0].storeAction = MTLStoreActionMultisampleResolve;
    d.colorAttachments[0].resolveTexture = tile;
    auto enc = cb->renderCommandEncoderWithDescriptor(d);
    enc->setRenderPipelineState(pipeline);
    enc->setVertexBuffer(stamps, 0, 0);
    enc->setFragmentTexture(base.nib, 0);
    enc->setFragmentSamplerState(base.sampler, 0);
    enc->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6, 200);
    enc->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_StageTileFlush(benchmark::State& state) {
  static TileScene tiles(scene());
  MTLSetWorkerCount(MTLBenchWorkers(state));
  for (auto _ : state) tiles.flush();
  state.SetItemsProcessed(state.iterations());
}

void BM_Stamps(benchmark::State& state) {
  Scene& scene = ::scene();
  MTLSetWorkerCount(MTLBenchWorkers(state));
  for (auto _ : state) scene.draw();
  state.SetItemsProcessed(state.iterations() * kStamps);
}

MTL_BENCH_BOTH(BM_Stamps, benchmark::kMillisecond);
// Tile passes per second.
MTL_BENCH_BOTH(BM_StageTileFlush, benchmark::kMicrosecond);

}  // namespace
