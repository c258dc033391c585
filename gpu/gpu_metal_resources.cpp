// Long-lived resources: textures, samplers, shaders, kernels and pipelines.
#include "gpu/gpu_int.h"
#include "platform/base/im_log.h"

namespace {

std::shared_ptr<MTLTexture> make_native_texture(const gpu_texture_desc& d) {
  MTLTextureDescriptor md = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
      mtl_pixel_format(d.format), d.dims_x, d.dims_y, d.mips != 1);
  md.usage = MTLTextureUsageShaderRead;
  if (d.render_target) md.usage |= MTLTextureUsageRenderTarget;
  if (d.shader_write) md.usage |= MTLTextureUsageShaderWrite;
  if (d.type == gpu_tex_type_2d_multisample) {
    md.usage &= ~MTLTextureUsageShaderRead;
    md.textureType = MTLTextureType2DMultisample;
    md.sampleCount = 4;
  }
  md.storageMode = d.memoryless ? MTLStorageModeMemoryless : MTLStorageModeShared;
  if (d.format == gpu_format_depth32f_stencil8) md.storageMode = MTLStorageModePrivate;
  return s_gpu.device->newTextureWithDescriptor(md);
}

// The function-constant set of a shader or kernel descriptor; false when
// the first name is empty (no constants at all).
bool make_constants(const char* const names[8], const uint32_t values[8],
                    const uint32_t is_int[8], MTLFunctionConstantValues* out) {
  if (!names[0]) return false;
  for (int i = 0; i < 8; ++i) {
    if (!names[i]) continue;
    if (is_int[i]) {
      int32_t v = static_cast<int32_t>(values[i]);
      out->setConstantValue(&v, MTLDataTypeInt, names[i]);
    } else {
      bool v = (values[i] & 0xff) != 0;
      out->setConstantValue(&v, MTLDataTypeBool, names[i]);
    }
  }
  return true;
}

std::shared_ptr<MTLFunction> library_function(const char* name, const char* const names[8],
                                              const uint32_t values[8], const uint32_t is_int[8]) {
  MTLFunctionConstantValues constants;
  if (!make_constants(names, values, is_int, &constants)) {
    return s_gpu.library->newFunctionWithName(name);
  }
  MTLError error;
  std::shared_ptr<MTLFunction> fn = s_gpu.library->newFunctionWithName(name, constants, &error);
  if (!error.description.empty()) {
    im_log("Error: %s", error.description.c_str());
    IM_ASSERT(0);
  }
  return fn;
}

void set_blend(MTLRenderPipelineColorAttachmentDescriptor& c, uint32_t blend) {
  switch (blend) {
    case gpu_blend_add:
      c.blendingEnabled = true;
      c.sourceRGBBlendFactor = c.destinationRGBBlendFactor = MTLBlendFactorOne;
      c.sourceAlphaBlendFactor = c.destinationAlphaBlendFactor = MTLBlendFactorOne;
      break;
    case gpu_blend_alpha:
      c.blendingEnabled = true;
      c.sourceRGBBlendFactor = MTLBlendFactorSourceAlpha;
      c.destinationRGBBlendFactor = MTLBlendFactorOneMinusSourceAlpha;
      c.sourceAlphaBlendFactor = c.destinationAlphaBlendFactor = MTLBlendFactorOne;
      break;
    case gpu_blend_premul:
      c.blendingEnabled = true;
      c.sourceRGBBlendFactor = c.sourceAlphaBlendFactor = MTLBlendFactorOne;
      c.destinationRGBBlendFactor = MTLBlendFactorOneMinusSourceAlpha;
      c.destinationAlphaBlendFactor = MTLBlendFactorOneMinusSourceAlpha;
      break;
    case 3:
      IM_ASSERT(0);
      break;
    default:
      c.blendingEnabled = false;
      break;
  }
  c.rgbBlendOperation = c.alphaBlendOperation = MTLBlendOperationAdd;
}

// Attributes from buffer 1, packed unless an offset is given; the stride
// is the sum of all attribute sizes.
void set_vertex_descriptor(const gpu_pipeline_desc* desc, MTLRenderPipelineDescriptor& pd) {
  if (desc->vert_attrs[0].format == 0) return;
  MTLVertexDescriptor vd;
  uint32_t sum = 0;
  for (int i = 0; i < 4 && desc->vert_attrs[i].format != 0; ++i) {
    vd.attributes[i].offset = desc->vert_attrs[i].offset ? desc->vert_attrs[i].offset : sum;
    vd.attributes[i].bufferIndex = desc->vert_attrs[i].buffer_index;
    vd.attributes[i].format = mtl_vertex_format(desc->vert_attrs[i].format);
    IM_ASSERT(desc->vert_attrs[i].buffer_index == 1);
    sum += static_cast<uint32_t>(MTLVertexFormatSize(vd.attributes[i].format));
  }
  vd.layouts[1].stride = sum;
  vd.layouts[1].stepRate = 1;
  vd.layouts[1].stepFunction = MTLVertexStepFunctionPerVertex;
  pd.vertexDescriptor = vd;
}

gpu_pipeline create_tile_pipeline(const gpu_pipeline_desc* desc, gpu_pipeline_obj* pipe) {
  IM_ASSERT(!desc->shader_vertex.id);
  IM_ASSERT(!desc->shader_fragment.id);
  gpu_kernel_obj* ts = s_gpu.kernels.lookup(desc->tile_kernel);
  IM_ASSERT(ts && ts->function);
  MTLTileRenderPipelineDescriptor td;
  if (desc->label) td.label = desc->label;
  td.rasterSampleCount = desc->samples < 2 ? 1 : static_cast<size_t>(desc->samples);
  td.colorAttachments[0].pixelFormat = mtl_pixel_format(desc->color_format);
  td.threadgroupSizeMatchesTileSize = desc->tile_size_match;
  td.tileFunction = ts->function;
  MTLError error;
  pipe->pipeline = s_gpu.device->newRenderPipelineStateWithTileDescriptor(td, 0, nullptr, &error);
  if (!pipe->pipeline || !error.description.empty()) {
    im_log("Failed to create render pipeline state, error %s", error.description.c_str());
    IM_ASSERT(0);
  }
  return pipe->slot;
}

}  // namespace

// ---- textures ----
gpu_texture gpu_create_texture(const gpu_texture_desc* desc) {
  GPU_ASSERT_MAIN_THREAD();
  IM_ASSERT(desc);
  IM_ASSERT(desc->dims_x > 0 && desc->dims_y > 0);
  gpu_texture_obj* tex = s_gpu.textures.alloc();
  IM_ASSERT(tex);
  tex->desc = *desc;
  tex->desc.label = nullptr;
  tex->desc.native = nullptr;
  if (tex->desc.dims_z == 0) {
    IM_ASSERT(tex->desc.type == gpu_tex_type_2d ||
              tex->desc.type == gpu_tex_type_2d_multisample);
    tex->desc.dims_z = 1;
  }
  if (tex->desc.mips == 0) tex->desc.mips = gpu_calc_mip_count(desc->dims_x, desc->dims_y);
  if (desc->native) {
    tex->texture = desc->native;
    GPU_CHECK(tex->texture->width() == desc->dims_x, "tex->texture.width == desc->dims_x");
    GPU_CHECK(tex->texture->height() == desc->dims_y, "tex->texture.height == desc->dims_y");
  } else {
    tex->texture = make_native_texture(tex->desc);
    IM_ASSERT(tex->texture);
  }
  if (desc->label) tex->texture->setLabel(desc->label);
  return tex->slot;
}

void gpu_destroy_texture(gpu_texture handle) {
  GPU_ASSERT_MAIN_THREAD();
  if (handle.id == gpu_invalid_id) return;
  gpu_texture_obj* tex = s_gpu.textures.lookup(handle);
  IM_ASSERT(tex);
  tex->desc = gpu_texture_desc{};
  tex->texture.reset();
  s_gpu.textures.free(handle);
}

void gpu_texture_get_desc(gpu_texture handle, gpu_texture_desc* desc) {
  gpu_texture_obj* tex = s_gpu.textures.lookup(handle);
  IM_ASSERT(tex);
  *desc = tex->desc;
}

std::shared_ptr<MTLTexture> gpu_texture_get_native(gpu_texture handle) {
  gpu_texture_obj* tex = s_gpu.textures.lookup(handle);
  IM_ASSERT(tex);
  return tex->texture;
}

// ---- samplers ----
gpu_sampler gpu_create_sampler(const gpu_sampler_desc* desc) {
  GPU_ASSERT_MAIN_THREAD();
  IM_ASSERT(desc);
  gpu_sampler_obj* sampler = s_gpu.samplers.alloc();
  IM_ASSERT(sampler);
  MTLSamplerDescriptor sd;
  sd.magFilter = mtl_filter(desc->mag_filter);
  sd.minFilter = mtl_filter(desc->min_filter);
  sd.mipFilter = mtl_filter_mip(desc->mip_filter);
  sd.maxAnisotropy = desc->max_anisotropy ? desc->max_anisotropy : 1;
  sd.sAddressMode = mtl_address(desc->address_u);
  sd.tAddressMode = mtl_address(desc->address_v);
  sd.rAddressMode = mtl_address(desc->address_w);
  sd.normalizedCoordinates = !desc->unnormalized;
  sampler->sampler = s_gpu.device->newSamplerStateWithDescriptor(sd);
  return sampler->slot;
}

// ---- shaders ----
gpu_shader gpu_create_shader(const gpu_shader_desc* desc) {
  GPU_ASSERT_MAIN_THREAD();
  IM_ASSERT(desc);
  gpu_shader_obj* shader = s_gpu.shaders.alloc();
  IM_ASSERT(shader);
  gpu_shader handle = shader->slot;
  if (desc->source) {
    MTLError error;
    std::shared_ptr<MTLLibrary> lib = s_gpu.device->newLibraryWithSource(desc->source, nullptr, &error);
    if (!lib) {
      im_log("Error compiling shader from source: %s", error.description.c_str());
      s_gpu.shaders.free(handle);
      return gpu_shader{0};
    }
    shader->function = lib->newFunctionWithName(desc->name);
    if (!shader->function) {
      im_log("Error getting %s from library", desc->name);
      s_gpu.shaders.free(handle);
      return gpu_shader{0};
    }
    return handle;
  }
  shader->function = library_function(desc->name, desc->constant_names, desc->constant_values,
                                      desc->constant_is_int);
  IM_ASSERT(shader->function != nullptr);
  return handle;
}

void gpu_destroy_shader(gpu_shader handle) {
  GPU_ASSERT_MAIN_THREAD();
  if (handle.id == gpu_invalid_id) return;
  gpu_shader_obj* shader = s_gpu.shaders.lookup(handle);
  IM_ASSERT(shader);
  shader->function.reset();
  s_gpu.shaders.free(handle);
}

// ---- kernels ----
gpu_kernel gpu_create_kernel(const gpu_kernel_desc* desc) {
  GPU_ASSERT_MAIN_THREAD();
  IM_ASSERT(desc);
  gpu_kernel_obj* kernel = s_gpu.kernels.alloc();
  IM_ASSERT(kernel);
  std::shared_ptr<MTLFunction> fn = library_function(desc->name, desc->constant_names,
                                                     desc->constant_values, desc->constant_is_int);
  MTLError error;
  std::shared_ptr<MTLComputePipelineState> pipeline =
      s_gpu.device->newComputePipelineStateWithFunction(fn, &error);
  if (!pipeline || !error.description.empty()) {
    im_log("Failed to create compute pipeline state, error %s",
           error.description.empty() ? desc->name : error.description.c_str());
  }
  kernel->pipeline = pipeline;
  IM_ASSERT(kernel->pipeline);
  kernel->function = fn;
  return kernel->slot;
}

void gpu_destroy_kernel(gpu_kernel handle) {
  GPU_ASSERT_MAIN_THREAD();
  if (handle.id == gpu_invalid_id) return;
  gpu_kernel_obj* kernel = s_gpu.kernels.lookup(handle);
  IM_ASSERT(kernel);
  kernel->function.reset();
  kernel->pipeline.reset();
  s_gpu.kernels.free(handle);
}

// ---- pipelines ----
gpu_pipeline gpu_create_pipeline(const gpu_pipeline_desc* desc) {
  GPU_ASSERT_MAIN_THREAD();
  IM_ASSERT(desc);
  gpu_pipeline_obj* pipe = s_gpu.pipelines.alloc();
  IM_ASSERT(pipe);
  if (desc->tile_kernel.id) return create_tile_pipeline(desc, pipe);
  gpu_shader_obj* vs = s_gpu.shaders.lookup(desc->shader_vertex);
  IM_ASSERT(vs && vs->function);
  gpu_shader_obj* fs = s_gpu.shaders.lookup(desc->shader_fragment);
  IM_ASSERT(fs && fs->function);
  MTLRenderPipelineDescriptor pd;
  pd.vertexFunction = vs->function;
  pd.fragmentFunction = fs->function;
  set_vertex_descriptor(desc, pd);
  pd.rasterSampleCount = desc->samples < 2 ? 1 : static_cast<size_t>(desc->samples);
  pd.depthAttachmentPixelFormat = mtl_pixel_format(desc->depth_format);
  pd.colorAttachments[0].pixelFormat = mtl_pixel_format(desc->color_format);
  set_blend(pd.colorAttachments[0], desc->blend);
  MTLError error;
  std::shared_ptr<MTLRenderPipelineState> state =
      s_gpu.device->newRenderPipelineStateWithDescriptor(pd, &error);
  if (!state || !error.description.empty()) {
    im_log("Failed to create render pipeline state, error %s", error.description.c_str());
    IM_ASSERT(0);
  }
  pipe->pipeline = state;
  return pipe->slot;
}

void gpu_destroy_pipeline(gpu_pipeline handle) {
  GPU_ASSERT_MAIN_THREAD();
  if (handle.id == gpu_invalid_id) return;
  gpu_pipeline_obj* pipe = s_gpu.pipelines.lookup(handle);
  IM_ASSERT(pipe);
  pipe->pipeline.reset();
  s_gpu.pipelines.free(handle);
}
