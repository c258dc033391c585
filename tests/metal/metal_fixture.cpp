#include "tests/metal/metal_fixture.h"

#include <cstring>

namespace {

void testVertex(const MTLVertexIn& in, MTLVertexOut& out) {
  const TestVertex& v = in.args->buffer<TestVertex>(0)[in.vertexID];
  float ox = 0, oy = 0;
  if (in.args->buffers[3] && *in.args->buffer<int32_t>(3) != 0) {
    const float* off = in.args->buffer<float>(2) + 2 * in.instanceID;
    ox = off[0];
    oy = off[1];
  }
  out.position = float4{v.x + ox, v.y + oy, 0, 1};
  const float vary[6] = {v.u, v.v, v.r, v.g, v.b, v.a};
  std::memcpy(out.varyings, vary, sizeof vary);
}

void colorFragment(MTLFragmentSpan& s) {
  for (int i = 0; i < s.count; ++i) s.color[i] = s.varying4(2, i);
}

void texFragment(MTLFragmentSpan& s) { s.sample(0, 0, 0, s.color); }

void halveFragment(MTLFragmentSpan& s) {
  for (int i = 0; i < s.count; ++i) s.color[i] = s.color[i] * 0.5f;
}

template <bool Invert, int Level>
void constFragment(MTLFragmentSpan& s) {
  float v = static_cast<float>(Level) / 255.0f;
  if (Invert) v = 1.0f - v;
  for (int i = 0; i < s.count; ++i) s.color[i] = make_float4(v);
}

}  // namespace

void registerTestShaders() {
  MTLRegisterVertexFunction("t_vs", 6, testVertex);
  MTLRegisterFragmentFunction("t_color_fs", 6, colorFragment, false);
  MTLRegisterFragmentFunction("t_tex_fs", 2, texFragment, false);
  MTLRegisterFragmentFunction("t_halve_fs", 0, halveFragment, true);
  MTLFunctionDefinition d;
  d.name = "t_const_fs";
  d.type = MTLFunctionTypeFragment;
  d.constants = {{"invert", MTLDataTypeBool}, {"level", MTLDataTypeInt}};
  d.readsDestination = false;
  d.makeFragment = [](const MTLFunctionConstantValues& c) -> MTLFragmentFunction {
    int level = c.intValue("level");
    bool invert = c.boolValue("invert");
    if (level != 0 && level != 51) return nullptr;  // only these are instantiated
    unsigned key = (invert ? 2u : 0u) | (level == 51 ? 1u : 0u);
    return MTLSpecialize<4>(key, [](auto k) {
      constexpr unsigned K = decltype(k)::value;
      return MTLFragmentFunction(&constFragment < (K & 2) != 0, (K & 1) ? 51 : 0 >);
    });
  };
  MTLRegisterFunction(d);
  MTLRegisterKernelFunction("t_count", [](const MTLThreadgroup& g) {
    uint32_t* counts = g.args->mutableBuffer<uint32_t>(0);
    g.forEachThread([&](uint32_t x, uint32_t, uint32_t) { counts[x] += 1; });
  });
}

void MetalTest::SetUp() {
  registerTestShaders();
  MTLSetSynchronousExecution(true);
  device = MTLCreateSystemDefaultDevice();
  queue = device->newCommandQueue();
  library = device->newDefaultLibrary();
}

void MetalTest::TearDown() {
  MTLSetSynchronousExecution(false);
  MTLSetWorkerCount(0);
  MTLSetGPUGateClosed(false);
  MTLWaitUntilIdle();
}

std::shared_ptr<MTLTexture> MetalTest::makeTexture(MTLPixelFormat format, size_t w, size_t h,
                                                   size_t samples, MTLStorageMode storage) {
  MTLTextureDescriptor d =
      MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(format, w, h, false);
  d.usage = MTLTextureUsageRenderTarget | MTLTextureUsageShaderRead;
  d.storageMode = storage;
  if (samples == 4) {
    d.textureType = MTLTextureType2DMultisample;
    d.sampleCount = 4;
    d.usage = MTLTextureUsageRenderTarget;
  }
  auto t = device->newTextureWithDescriptor(d);
  EXPECT_TRUE(t != nullptr);
  return t;
}

std::shared_ptr<MTLRenderPipelineState> MetalTest::makePipeline(const char* fs,
                                                                MTLPixelFormat format, int blend,
                                                                size_t samples,
                                                                MTLColorWriteMask mask,
                                                                MTLPixelFormat stencil,
                                                                const char* vs) {
  MTLRenderPipelineDescriptor d;
  d.vertexFunction = library->newFunctionWithName(vs);
  d.fragmentFunction = library->newFunctionWithName(fs);
  d.rasterSampleCount = samples;
  d.stencilAttachmentPixelFormat = stencil;
  auto& c = d.colorAttachments[0];
  c.pixelFormat = format;
  c.writeMask = mask;
  if (blend >= 0) {
    c.blendingEnabled = true;
    MTLBlendFactor src[] = {MTLBlendFactorOne, MTLBlendFactorSourceAlpha, MTLBlendFactorOne};
    MTLBlendFactor dst[] = {MTLBlendFactorOne, MTLBlendFactorOneMinusSourceAlpha,
                            MTLBlendFactorOneMinusSourceAlpha};
    MTLBlendFactor srcA[] = {MTLBlendFactorOne, MTLBlendFactorOne, MTLBlendFactorOne};
    MTLBlendFactor dstA[] = {MTLBlendFactorOne, MTLBlendFactorOne,
                             MTLBlendFactorOneMinusSourceAlpha};
    c.sourceRGBBlendFactor = src[blend];
    c.destinationRGBBlendFactor = dst[blend];
    c.sourceAlphaBlendFactor = srcA[blend];
    c.destinationAlphaBlendFactor = dstA[blend];
  }
  MTLError error;
  auto p = device->newRenderPipelineStateWithDescriptor(d, &error);
  EXPECT_TRUE(p != nullptr) << error.description;
  return p;
}

std::vector<TestVertex> MetalTest::quad(float x, float y, float w, float h, float tw, float th,
                                        float4 c) {
  auto nx = [tw](float px) { return px / tw * 2.0f - 1.0f; };
  auto ny = [th](float py) { return 1.0f - py / th * 2.0f; };
  TestVertex tl{nx(x), ny(y), 0, 0, c[0], c[1], c[2], c[3]};
  TestVertex tr{nx(x + w), ny(y), 1, 0, c[0], c[1], c[2], c[3]};
  TestVertex bl{nx(x), ny(y + h), 0, 1, c[0], c[1], c[2], c[3]};
  TestVertex br{nx(x + w), ny(y + h), 1, 1, c[0], c[1], c[2], c[3]};
  return {tl, tr, bl, bl, tr, br};
}

void MetalTest::renderPass(const MTLRenderPassDescriptor& desc,
                           const std::function<void(MTLRenderCommandEncoder&)>& encode) {
  auto cb = queue->commandBuffer();
  auto enc = cb->renderCommandEncoderWithDescriptor(desc);
  encode(*enc);
  enc->endEncoding();
  cb->commit();
  cb->waitUntilCompleted();
}

void MetalTest::drawVertices(MTLRenderCommandEncoder& enc, const std::vector<TestVertex>& v,
                             size_t instances) {
  auto buf = device->newBufferWithBytes(v.data(), v.size() * sizeof(TestVertex),
                                        MTLResourceStorageModeShared);
  enc.setVertexBuffer(buf, 0, 0);
  enc.drawPrimitives(MTLPrimitiveTypeTriangle, 0, v.size(), instances);
}

std::vector<uint8_t> MetalTest::bytes(const MTLTexture& t) {
  std::vector<uint8_t> out(t.width() * t.height() * t.bytesPerPixel());
  t.getBytes(out.data(), t.width() * t.bytesPerPixel(),
             MTLRegionMake2D(0, 0, t.width(), t.height()), 0);
  return out;
}
