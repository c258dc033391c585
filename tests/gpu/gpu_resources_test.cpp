// Textures, samplers, shaders, kernels and pipelines.
#include "platform/base/im_log.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

using GpuResources = GpuTest;

// A pipeline from the test shaders; the returned state is the Metal one.
const MTLRenderPipelineDescriptor& pipeline_desc(gpu_pipeline p) {
  // The reference points into the pipeline held by the pool entry, so callers finish reading it
  // before they pass the handle to gpu_destroy_pipeline.
  return s_gpu.pipelines.lookup(p)->pipeline->descriptor();
}

// dims_z, mips and render_target are left unset here, so the read-back shows what creation fills
// in. The user values come back as given, while the label reads back as null and survives only on
// the native texture.
TEST_F(GpuResources, TextureDescriptorIsStoredWithDefaultsFilledIn) {
  gpu_texture_desc d;
  d.label = "tile";
  d.dims_x = 256;
  d.dims_y = 256;
  d.format = gpu_format_rgba8unorm;
  d.user0 = 1;
  d.user1 = 42;
  gpu_texture tex = gpu_create_texture(&d);
  gpu_texture_desc got;
  gpu_texture_get_desc(tex, &got);
  EXPECT_EQ(got.dims_z, 1u);
  // With no mip count given, the full chain is made: 256, 128, 64, 32, 16, 8, 4, 2, 1 is nine
  // levels.
  EXPECT_EQ(got.mips, 9u);
  EXPECT_EQ(got.label, nullptr);
  EXPECT_EQ(got.native, nullptr);
  EXPECT_EQ(got.user0, 1u);
  EXPECT_EQ(got.user1, 42u);
  std::shared_ptr<MTLTexture> native = gpu_texture_get_native(tex);
  EXPECT_EQ(native->label(), "tile");
  // The rgba8unorm format is backed by a BGRA texture, so raw bytes written to or read from it are
  // in the order B, G, R, A.
  EXPECT_EQ(native->pixelFormat(), MTLPixelFormatBGRA8Unorm);
  EXPECT_EQ(native->usage(), MTLTextureUsageShaderRead);
  EXPECT_GT(native->mipmapLevelCount(), 1u);
  gpu_destroy_texture(tex);

  // An explicit count of 1 is kept rather than extended to a full chain, and a texture from this
  // helper can also be drawn into.
  gpu_texture single = make_texture(gpu_format_r16f, 64, 32, 1);
  EXPECT_EQ(gpu_texture_get_native(single)->mipmapLevelCount(), 1u);
  EXPECT_EQ(gpu_texture_get_native(single)->usage(),
            MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget);
  gpu_destroy_texture(single);
}

// Storage and usage follow from the descriptor's type, format and flags. A memoryless texture has
// contents only during a render pass, so it must not be offered for shader reads.
TEST_F(GpuResources, MultisampleAndDepthTexturesGetTheirStorageAndUsage) {
  gpu_texture_desc ms;
  ms.dims_x = ms.dims_y = 32;
  ms.format = gpu_format_r16f;
  ms.mips = 1;
  ms.memoryless = true;
  ms.render_target = true;
  ms.type = gpu_tex_type_2d_multisample;
  gpu_texture m = gpu_create_texture(&ms);
  std::shared_ptr<MTLTexture> mn = gpu_texture_get_native(m);
  // The descriptor gives no sample count; the multisample type alone leads to four samples.
  EXPECT_EQ(mn->sampleCount(), 4u);
  EXPECT_EQ(mn->textureType(), MTLTextureType2DMultisample);
  EXPECT_EQ(mn->usage() & MTLTextureUsageShaderRead, 0u);
  EXPECT_EQ(mn->storageMode(), MTLStorageModeMemoryless);

  gpu_texture_desc ds;
  ds.dims_x = ds.dims_y = 32;
  ds.format = gpu_format_depth32f_stencil8;
  ds.mips = 1;
  ds.render_target = true;
  gpu_texture depth = gpu_create_texture(&ds);
  // Nothing here asks for private storage; it comes with the depth format and render target use.
  EXPECT_EQ(gpu_texture_get_native(depth)->storageMode(), MTLStorageModePrivate);
  gpu_destroy_texture(m);
  gpu_destroy_texture(depth);
}

// When native is set, creation wraps the given texture instead of allocating one, so the lookup
// must return the very same object. The sizes in the descriptor are still checked against it.
TEST_F(GpuResources, AdoptedTexturesMustMatchTheirSize) {
  MTLTextureDescriptor md =
      MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatBGRA8Unorm, 16, 8, false);
  gpu_texture_desc d;
  d.dims_x = 16;
  d.dims_y = 8;
  d.format = gpu_format_rgba8unorm;
  d.mips = 1;
  d.native = s_gpu.device->newTextureWithDescriptor(md);
  gpu_texture t = gpu_create_texture(&d);
  EXPECT_EQ(gpu_texture_get_native(t), d.native);
  gpu_destroy_texture(t);
  // Each EXPECT_DEATH statement runs in a child process, so the failed creation leaves the pools
  // of this process as they were.
  d.dims_x = 17;
  EXPECT_DEATH(gpu_create_texture(&d), assertion("tex->texture.width == desc->dims_x"));
  // Zero also differs from the native width of 16, so the message expected here shows that the
  // check for positive sizes comes before the comparison.
  d.dims_x = 0;
  EXPECT_DEATH(gpu_create_texture(&d), assertion("desc->dims_x > 0 && desc->dims_y > 0"));
}

// The u, v and w addresses become Metal's s, t and r. The w address and the anisotropy are not set
// here, which gives clamp to edge and 1.
TEST_F(GpuResources, SamplersMapFiltersAndAnisotropy) {
  gpu_sampler_desc d;
  d.address_u = gpu_address_repeat;
  d.address_v = gpu_address_clamp_zero;
  d.min_filter = d.mag_filter = gpu_filter_linear;
  d.mip_filter = gpu_mip_linear;
  gpu_sampler s = gpu_create_sampler(&d);
  const MTLSamplerDescriptor& sd = s_gpu.samplers.lookup(s)->sampler->descriptor();
  EXPECT_EQ(sd.maxAnisotropy, 1u);
  EXPECT_EQ(sd.sAddressMode, MTLSamplerAddressModeRepeat);
  EXPECT_EQ(sd.tAddressMode, MTLSamplerAddressModeClampToZero);
  EXPECT_EQ(sd.rAddressMode, MTLSamplerAddressModeClampToEdge);
  EXPECT_EQ(sd.minFilter, MTLSamplerMinMagFilterLinear);
  EXPECT_EQ(sd.mipFilter, MTLSamplerMipFilterLinear);
  EXPECT_TRUE(sd.normalizedCoordinates);
  // Only the magnifying filter changes and the minifying one stays linear, so a single bicubic
  // filter is enough to stop creation.
  d.mag_filter = gpu_filter_bicubic;
  EXPECT_DEATH(gpu_create_sampler(&d), assertion("0"));
}

// An empty first slot means no constants at all, so callers must fill the slots from index 0. Here
// "level" sits in slot 1 and is ignored, although its value and type are set.
TEST_F(GpuResources, ShaderConstantsAreUsedOnlyWhenTheFirstIsNamed) {
  gpu_shader_desc d;
  d.name = "gpu_test_fs";
  d.constant_names[1] = "level";
  d.constant_values[1] = 7;
  d.constant_is_int[1] = 1;
  gpu_shader without = gpu_create_shader(&d);
  EXPECT_FALSE(s_gpu.shaders.lookup(without)->function->constantValues().has("level"));
  // The same constant moves to slot 0. The 7 left in slot 1 no longer has a name, so the function
  // sees 9.
  d.constant_names[1] = nullptr;
  d.constant_names[0] = "level";
  d.constant_values[0] = 9;
  d.constant_is_int[0] = 1;
  gpu_shader with = gpu_create_shader(&d);
  EXPECT_EQ(s_gpu.shaders.lookup(with)->function->constantValues().intValue("level"), 9);
  gpu_destroy_shader(without);
  gpu_destroy_shader(with);
  d.constant_is_int[0] = 0;  // a Bool where the function declares an Int
  EXPECT_DEATH(gpu_create_shader(&d), assertion("0"));
  EXPECT_DEATH(shader("no_such_function"), assertion("shader->function != nullptr"));
}

TEST_F(GpuResources, ShaderSourceThatDoesNotCompileLogsAndGivesZero) {
  // Taken before the failing call, to prove that a failed compile leaves no entry behind in the
  // shader pool.
  size_t live = s_gpu.shaders.live_count();
  // The capture has to exist before the shader is created, or the message would be missed.
  ImLogCapture log;
  gpu_shader_desc d;
  d.name = "main0";
  d.source = "fragment float4 main0() { return 1; }";
  EXPECT_EQ(gpu_create_shader(&d).id, 0u);
  EXPECT_EQ(s_gpu.shaders.live_count(), live);
  ASSERT_EQ(log.lines().size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix
  // and leaves the compiler's own text free.
  EXPECT_EQ(log.lines()[0].rfind("Error compiling shader from source: ", 0), 0u) << log.lines()[0];
}

TEST_F(GpuResources, KernelsAreBuiltFromLibraryFunctions) {
  gpu_kernel_desc d;
  d.name = "gpu_test_kernel";
  gpu_kernel k = gpu_create_kernel(&d);
  EXPECT_TRUE(s_gpu.kernels.lookup(k)->pipeline);
  gpu_destroy_kernel(k);
  // Unlike a shader, which stops on the missing function, a kernel with an unknown name stops at
  // the check of its pipeline.
  d.name = "missing_kernel";
  EXPECT_DEATH(gpu_create_kernel(&d), assertion("kernel->pipeline"));
}

TEST_F(GpuResources, BlendPresets) {
  // Each row gives the factors for colour and alpha separately. For gpu_blend_alpha with a source
  // alpha of 0.25, colour becomes 0.25 of the source plus 0.75 of the target, while the two alphas
  // are simply added. The value 7 behaves like gpu_blend_none, and the factors of a row with
  // blending off are not compared.
  struct {
    uint32_t blend;
    bool on;
    MTLBlendFactor src_rgb, dst_rgb, src_a, dst_a;
  } cases[] = {
      {gpu_blend_add, true, MTLBlendFactorOne, MTLBlendFactorOne, MTLBlendFactorOne,
       MTLBlendFactorOne},
      {gpu_blend_alpha, true, MTLBlendFactorSourceAlpha, MTLBlendFactorOneMinusSourceAlpha,
       MTLBlendFactorOne, MTLBlendFactorOne},
      {gpu_blend_premul, true, MTLBlendFactorOne, MTLBlendFactorOneMinusSourceAlpha,
       MTLBlendFactorOne, MTLBlendFactorOneMinusSourceAlpha},
      {gpu_blend_none, false, {}, {}, {}, {}},
      {7, false, {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blend);
    gpu_pipeline_desc d = test_pipeline(c.blend);
    gpu_pipeline p = gpu_create_pipeline(&d);
    destroy_shaders(d);  // the pipeline does not need them
    const auto& att = pipeline_desc(p).colorAttachments[0];
    EXPECT_EQ(att.blendingEnabled, c.on);
    if (c.on) {
      EXPECT_EQ(att.sourceRGBBlendFactor, c.src_rgb);
      EXPECT_EQ(att.destinationRGBBlendFactor, c.dst_rgb);
      EXPECT_EQ(att.sourceAlphaBlendFactor, c.src_a);
      EXPECT_EQ(att.destinationAlphaBlendFactor, c.dst_a);
    }
    gpu_destroy_pipeline(p);
  }
  // The loop has destroyed its own shaders, so this case needs a fresh set. A blend of 3 stops
  // creation, where 7 merely leaves blending off.
  gpu_pipeline_desc bad = test_pipeline(3);
  EXPECT_DEATH(gpu_create_pipeline(&bad), assertion("0"));
  destroy_shaders(bad);
}

// Offsets come from the order and size of the attributes. A float2 takes 8 bytes and a uchar4n
// takes 4, so the second attribute starts at 8 and the stride is 12.
TEST_F(GpuResources, VertexAttributesArePackedFromBufferOne) {
  gpu_pipeline_desc d = test_pipeline(gpu_blend_none);
  d.vert_attrs[0] = gpu_vert_attr{1, 0, gpu_vertex_float2};
  d.vert_attrs[1] = gpu_vert_attr{1, 0, gpu_vertex_uchar4n};
  // A sample count of zero is accepted and becomes 1 in the Metal descriptor.
  d.samples = 0;
  gpu_pipeline p = gpu_create_pipeline(&d);
  const MTLRenderPipelineDescriptor& pd = pipeline_desc(p);
  ASSERT_TRUE(pd.vertexDescriptor.has_value());
  EXPECT_EQ(pd.vertexDescriptor->attributes[0].offset, 0u);
  EXPECT_EQ(pd.vertexDescriptor->attributes[1].offset, 8u);
  EXPECT_EQ(pd.vertexDescriptor->attributes[1].format, MTLVertexFormatUChar4Normalized);
  // Slots that were not filled stay invalid and add nothing to the stride.
  EXPECT_EQ(pd.vertexDescriptor->attributes[2].format, MTLVertexFormatInvalid);
  EXPECT_EQ(pd.vertexDescriptor->layouts[1].stride, 12u);
  EXPECT_EQ(pd.rasterSampleCount, 1u);
  gpu_destroy_pipeline(p);
  d.vert_attrs[1].buffer_index = 0;
  EXPECT_DEATH(gpu_create_pipeline(&d), assertion("desc->vert_attrs[i].buffer_index == 1"));
  // The buffer index is put back to 1, so that the unknown format is the only thing left to fail
  // on.
  d.vert_attrs[1] = gpu_vert_attr{1, 0, 9};
  EXPECT_DEATH(gpu_create_pipeline(&d), assertion("0"));
  destroy_shaders(d);
}

TEST_F(GpuResources, PipelinesNeedLiveShadersAndTilePipelinesFail) {
  gpu_pipeline_desc d = test_pipeline(gpu_blend_none);
  gpu_shader fs = d.shader_fragment;
  // The real handle is kept in fs, because destroy_shaders needs it back in the descriptor at the
  // end.
  d.shader_fragment = gpu_shader{0};
  EXPECT_DEATH(gpu_create_pipeline(&d), assertion("fs && fs->function"));
  d.shader_fragment = fs;
  gpu_kernel_desc kd;
  kd.name = "gpu_test_kernel";
  gpu_pipeline_desc tile;
  tile.tile_kernel = gpu_create_kernel(&kd);
  tile.color_format = gpu_format_rgba8unorm;
  // This descriptor passes the argument checks and fails only when the pipeline state is created,
  // hence a message rather than an assertion.
  EXPECT_DEATH(gpu_create_pipeline(&tile), "Failed to create render pipeline state");
  // A tile kernel and a vertex shader exclude each other, and this is checked before the state
  // creation that failed above.
  tile.shader_vertex = d.shader_vertex;
  EXPECT_DEATH(gpu_create_pipeline(&tile), assertion("!desc->shader_vertex.id"));
  gpu_destroy_kernel(tile.tile_kernel);
  destroy_shaders(d);
}

}  // namespace
