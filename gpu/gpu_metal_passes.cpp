// Render, compute and blit passes through encoder handles, CPU transfers
// and GPU capture.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gpu/gpu_debug_label.h"
#include "gpu/gpu_int.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_paths.h"

namespace {

gpu_encoder_obj* coder_of(gpu_encoder handle) {
  gpu_encoder_obj* coder = s_gpu.encoders.lookup(handle);
  IM_ASSERT(coder);
  return coder;
}

MTLRenderCommandEncoder& render_encoder(gpu_encoder_obj* coder) {
  gpu_encoder_kind kind = coder->kind;
  IM_ASSERT(kind == gpu_encoder_render);
  return static_cast<MTLRenderCommandEncoder&>(*coder->encoder);
}

MTLComputeCommandEncoder& compute_encoder(gpu_encoder_obj* coder) {
  gpu_encoder_kind kind = coder->kind;
  IM_ASSERT(kind == gpu_encoder_compute);
  return static_cast<MTLComputeCommandEncoder&>(*coder->encoder);
}

MTLBlitCommandEncoder& blit_encoder(gpu_encoder handle) {
  gpu_encoder_obj* coder = s_gpu.encoders.lookup(handle);
  IM_ASSERT(coder && coder->kind == gpu_encoder_blit);
  return static_cast<MTLBlitCommandEncoder&>(*coder->encoder);
}

// The Metal texture of a live texture handle.
std::shared_ptr<MTLTexture> native_texture(gpu_texture handle) {
  gpu_texture_obj* tex = s_gpu.textures.lookup(handle);
  IM_ASSERT(tex && tex->texture);
  return tex->texture;
}

gpu_encoder make_encoder(gpu_encoder_kind kind, std::shared_ptr<MTLCommandEncoder> encoder,
                         uint32_t target) {
  gpu_encoder_obj* coder = s_gpu.encoders.alloc();
  IM_ASSERT(coder);
  coder->kind = kind;
  coder->encoder = std::move(encoder);
  coder->target = target;
  return coder->slot;
}

// The encoder behind a live handle, whatever its kind.
MTLCommandEncoder& live_encoder(gpu_encoder handle) {
  gpu_encoder_obj* coder = s_gpu.encoders.lookup(handle);
  IM_ASSERT(coder && coder->encoder);
  return *coder->encoder;
}

MTLCommandBuffer& command_buffer(gpu_cmdbuf handle) {
  gpu_cmdbuf_obj* cmds = s_gpu.cmdbufs.lookup(handle);
  IM_ASSERT(cmds);
  return *cmds->cmds;
}

// A render encoder for `pass` in `cb`: an ended one kept from an earlier
// pass where there is one.
std::shared_ptr<MTLRenderCommandEncoder> render_encoder_for(MTLCommandBuffer& cb, MTLRenderPassDescriptor&& pass) {
  std::vector<std::shared_ptr<MTLRenderCommandEncoder>>& spare = s_gpu.spare_render_encoders;
  if (spare.empty()) return cb.renderCommandEncoderWithDescriptor(std::move(pass));
  std::shared_ptr<MTLRenderCommandEncoder> encoder = std::move(spare.back());
  spare.pop_back();
  encoder->restart(&cb, std::move(pass));
  return encoder;
}

// Keeps an encoder that is done with for the next render pass, when it is
// an ended render encoder nothing else holds.
void keep_spare(gpu_encoder_obj& coder) {
  constexpr size_t kMostSpare = 4;
  std::vector<std::shared_ptr<MTLRenderCommandEncoder>>& spare = s_gpu.spare_render_encoders;
  if (coder.kind != gpu_encoder_render || !coder.encoder || coder.encoder.use_count() != 1 ||
      !coder.encoder->isEnded() || spare.size() >= kMostSpare)
    return;
  spare.push_back(std::static_pointer_cast<MTLRenderCommandEncoder>(std::move(coder.encoder)));
}

void fill_color_attachment(const gpu_render_desc* desc, MTLRenderPassDescriptor& pass) {
  auto& color = pass.colorAttachments[0];
  color.texture = native_texture(desc->color);
  color.loadAction = mtl_load_action(desc->color_load);
  color.storeAction = mtl_store_action(desc->color_store);
  color.clearColor = MTLClearColorMake(desc->clear_color[0], desc->clear_color[1],
                                       desc->clear_color[2], desc->clear_color[3]);
  if (desc->resolve.id) color.resolveTexture = native_texture(desc->resolve);
}

}  // namespace

// ---- render passes ----
gpu_encoder gpu_render_begin(gpu_cmdbuf cmds, const gpu_render_desc* desc) {
  MTLCommandBuffer& cb = command_buffer(cmds);
  MTLRenderPassDescriptor pass = MTLRenderPassDescriptor::renderPassDescriptor();
  if (desc->color.id) fill_color_attachment(desc, pass);
  if (desc->depth.id) {
    pass.depthAttachment.clearDepth = 1.0;
    pass.depthAttachment.loadAction = mtl_load_action(desc->depth_load);
    pass.depthAttachment.storeAction = mtl_store_action(desc->depth_store);
    pass.depthAttachment.texture = native_texture(desc->depth);
  }
  if (desc->stencil.id) {
    pass.stencilAttachment.clearStencil = desc->clear_stencil;
    pass.stencilAttachment.loadAction = mtl_load_action(desc->stencil_load);
    pass.stencilAttachment.storeAction = mtl_store_action(desc->stencil_store);
    pass.stencilAttachment.texture = native_texture(desc->stencil);
  }
  std::shared_ptr<MTLRenderCommandEncoder> encoder = render_encoder_for(cb, std::move(pass));
  if (desc->label) encoder->setLabel(desc->label);
  if (desc->depth.id) encoder->setDepthStencilState(s_gpu.depth_state);
  return make_encoder(gpu_encoder_render, std::move(encoder), desc->color.id);
}

void gpu_render_end(gpu_encoder handle) { live_encoder(handle).endEncoding(); }

gpu_texture gpu_render_get_target(gpu_encoder handle) {
  gpu_encoder_obj* coder = s_gpu.encoders.lookup(handle);
  IM_ASSERT(coder);
  IM_ASSERT(coder->kind == gpu_encoder_render);
  return gpu_texture{coder->target};
}

void gpu_render_set_pipeline(gpu_encoder handle, gpu_pipeline pipeline) {
  MTLRenderCommandEncoder& enc = render_encoder(coder_of(handle));
  gpu_pipeline_obj* pipe = s_gpu.pipelines.lookup(pipeline);
  IM_ASSERT(pipe && pipe->pipeline);
  enc.setRenderPipelineState(pipe->pipeline);
}

void gpu_render_set_buffer(gpu_encoder handle, gpu_stage stage, uint32_t index, gpu_buffer buffer,
                           uint32_t offset) {
  gpu_encoder_obj* coder = coder_of(handle);
  gpu_buffer_obj* buf = s_gpu.buffers.lookup(buffer);
  IM_ASSERT(buf && buf->buffer);
  buf->last_use = s_gpu.frame;
  MTLRenderCommandEncoder& enc = render_encoder(coder);
  switch (stage) {
    case gpu_stage_fragment: enc.setFragmentBuffer(buf->buffer, offset, index); break;
    case gpu_stage_vertex: enc.setVertexBuffer(buf->buffer, offset, index); break;
    case gpu_stage_tile: enc.setTileBuffer(buf->buffer, offset, index); break;
    default: break;
  }
}

void gpu_render_set_bytes(gpu_encoder handle, gpu_stage stage, uint32_t index, uint32_t length,
                          const void* bytes) {
  MTLRenderCommandEncoder& enc = render_encoder(coder_of(handle));
  switch (stage) {
    case gpu_stage_fragment: enc.setFragmentBytes(bytes, length, index); break;
    case gpu_stage_vertex: enc.setVertexBytes(bytes, length, index); break;
    case gpu_stage_tile: enc.setTileBytes(bytes, length, index); break;
    default: break;
  }
}

void gpu_render_set_texture(gpu_encoder handle, gpu_stage stage, uint32_t index,
                            gpu_texture texture) {
  MTLRenderCommandEncoder& enc = render_encoder(coder_of(handle));
  gpu_texture_obj* tex = s_gpu.textures.lookup(texture);
  IM_ASSERT(!tex || tex->texture);
  // One reference taken, handed on to the binding.
  std::shared_ptr<MTLTexture> native = tex ? tex->texture : nullptr;
  switch (stage) {
    case gpu_stage_fragment: enc.setFragmentTexture(std::move(native), index); break;
    case gpu_stage_vertex: enc.setVertexTexture(std::move(native), index); break;
    case gpu_stage_tile: enc.setTileTexture(std::move(native), index); break;
    default: break;
  }
}

void gpu_render_set_sampler(gpu_encoder handle, gpu_stage stage, uint32_t index,
                            gpu_sampler sampler) {
  MTLRenderCommandEncoder& enc = render_encoder(coder_of(handle));
  gpu_sampler_obj* s = s_gpu.samplers.lookup(sampler);
  IM_ASSERT(s);
  switch (stage) {
    case gpu_stage_fragment: enc.setFragmentSamplerState(s->sampler, index); break;
    case gpu_stage_vertex: enc.setVertexSamplerState(s->sampler, index); break;
    case gpu_stage_tile: enc.setTileSamplerState(s->sampler, index); break;
    default: break;
  }
}

void gpu_render_set_cull(gpu_encoder handle, gpu_cull cull) {
  MTLRenderCommandEncoder& enc = render_encoder(coder_of(handle));
  if (cull > 2) IM_ASSERT(0);
  enc.setCullMode(static_cast<MTLCullMode>(2 - cull));
}

void gpu_render_set_scissor(gpu_encoder handle, float x, float y, float w, float h) {
  gpu_encoder_obj* coder = coder_of(handle);
  MTLRenderCommandEncoder& enc = render_encoder(coder);
  IM_ASSERT(x >= 0 && y >= 0);
  s_gpu.textures.lookup(gpu_texture{coder->target});
  enc.setScissorRect(MTLScissorRect{static_cast<size_t>(x), static_cast<size_t>(y),
                                    static_cast<size_t>(w), static_cast<size_t>(h)});
}

void gpu_render_set_draw_work(gpu_encoder handle, size_t pixels) {
  render_encoder(coder_of(handle)).setNextDrawWork(pixels);
}

void gpu_render_draw(gpu_encoder handle, gpu_prim prim, uint32_t first, uint32_t count) {
  MTLRenderCommandEncoder& enc = render_encoder(coder_of(handle));
  enc.drawPrimitives(mtl_prim_type(prim), first, count);
}

void gpu_render_draw_indexed(gpu_encoder handle, gpu_prim prim, gpu_buffer indices,
                             uint32_t offset, uint32_t count, uint32_t instances) {
  MTLRenderCommandEncoder& enc = render_encoder(coder_of(handle));
  gpu_buffer_obj* ib = s_gpu.buffers.lookup(indices);
  IM_ASSERT(ib && ib->buffer);
  enc.drawIndexedPrimitives(mtl_prim_type(prim), count, MTLIndexTypeUInt16, ib->buffer, offset,
                            instances);
}

// ---- compute passes ----
gpu_encoder gpu_compute_begin(gpu_cmdbuf cmds) {
  MTLCommandBuffer& cb = command_buffer(cmds);
  return make_encoder(gpu_encoder_compute, cb.computeCommandEncoder(), 0);
}

void gpu_compute_end(gpu_encoder handle) { live_encoder(handle).endEncoding(); }

void gpu_compute_set_kernel(gpu_encoder handle, gpu_kernel kernel) {
  MTLComputeCommandEncoder& enc = compute_encoder(coder_of(handle));
  gpu_kernel_obj* k = s_gpu.kernels.lookup(kernel);
  IM_ASSERT(k && k->pipeline);
  enc.setComputePipelineState(k->pipeline);
}

void gpu_compute_set_buffer(gpu_encoder handle, uint32_t index, gpu_buffer buffer, uint32_t ofs) {
  gpu_encoder_obj* coder = coder_of(handle);
  gpu_buffer_obj* buf = s_gpu.buffers.lookup(buffer);
  IM_ASSERT(buf && buf->buffer);
  IM_ASSERT(ofs < buf->bytes);
  buf->last_use = s_gpu.frame;
  compute_encoder(coder).setBuffer(buf->buffer, ofs, index);
}

void gpu_compute_set_bytes(gpu_encoder handle, uint32_t index, uint32_t length,
                           const void* bytes) {
  compute_encoder(coder_of(handle)).setBytes(bytes, length, index);
}

void gpu_compute_set_texture(gpu_encoder handle, uint32_t index, gpu_texture texture) {
  MTLComputeCommandEncoder& enc = compute_encoder(coder_of(handle));
  gpu_texture_obj* tex = s_gpu.textures.lookup(texture);
  IM_ASSERT(!tex || tex->texture);
  enc.setTexture(tex ? tex->texture : nullptr, index);
}

void gpu_compute_dispatch(gpu_encoder handle, uint32_t groups_x, uint32_t groups_y,
                          uint32_t groups_z, uint32_t threads_x, uint32_t threads_y,
                          uint32_t threads_z) {
  compute_encoder(coder_of(handle))
      .dispatchThreadgroups(MTLSizeMake(groups_x, groups_y, groups_z),
                            MTLSizeMake(threads_x, threads_y, threads_z));
}

// ---- blit passes ----
gpu_encoder gpu_blit_begin(gpu_cmdbuf cmds) {
  MTLCommandBuffer& cb = command_buffer(cmds);
  return make_encoder(gpu_encoder_blit, cb.blitCommandEncoder(), 0);
}

void gpu_blit_end(gpu_encoder handle) { live_encoder(handle).endEncoding(); }

namespace {

// The textures a copy reads from and writes to, each checked under its own name.
gpu_texture_obj& blit_source(gpu_texture handle) {
  gpu_texture_obj* from = s_gpu.textures.lookup(handle);
  IM_ASSERT(from && from->texture);
  return *from;
}

gpu_texture_obj& blit_destination(gpu_texture handle) {
  gpu_texture_obj* to = s_gpu.textures.lookup(handle);
  IM_ASSERT(to && to->texture);
  return *to;
}

}  // namespace

void gpu_blit(gpu_encoder handle, gpu_texture source, gpu_texture destination) {
  MTLBlitCommandEncoder& enc = blit_encoder(handle);
  gpu_texture_obj& from = blit_source(source);
  gpu_texture_obj& to = blit_destination(destination);
  enc.copyFromTexture(from.texture, 0, 0, MTLOriginMake(0, 0, 0),
                      MTLSizeMake(from.desc.dims_x, from.desc.dims_y, from.desc.dims_z), to.texture, 0, 0,
                      MTLOriginMake(0, 0, 0));
}

void gpu_blit_rect(gpu_encoder handle, gpu_texture source, gpu_texture destination, int32_t src_x,
                   int32_t src_y, int32_t dst_x, int32_t dst_y, int32_t w, int32_t h) {
  MTLBlitCommandEncoder& enc = blit_encoder(handle);
  gpu_texture_obj& from = blit_source(source);
  gpu_texture_obj& to = blit_destination(destination);
  enc.copyFromTexture(from.texture, 0, 0, MTLOriginMake(src_x, src_y, 0), MTLSizeMake(w, h, 1), to.texture, 0, 0,
                      MTLOriginMake(dst_x, dst_y, 0));
}

void gpu_blit_rects(gpu_cmdbuf cmds, gpu_texture to, const gpu_rect_copy* copies, size_t count) {
  MTLCommandBuffer& cb = command_buffer(cmds);
  const std::shared_ptr<MTLBlitCommandEncoder> enc = cb.blitCommandEncoder();
  const gpu_texture_obj& target = blit_destination(to);
  for (size_t i = 0; i < count; ++i) {
    const gpu_rect_copy& c = copies[i];
    enc->copyFromTexture(blit_source(c.from).texture, 0, 0, MTLOriginMake(c.src_x, c.src_y, 0),
                         MTLSizeMake(c.w, c.h, 1), target.texture, 0, 0, MTLOriginMake(c.dst_x, c.dst_y, 0));
  }
  enc->endEncoding();
}

void gpu_blit_generate_mips(gpu_encoder handle, gpu_texture texture) {
  MTLBlitCommandEncoder& enc = blit_encoder(handle);
  gpu_texture_obj* tex = s_gpu.textures.lookup(texture);
  IM_ASSERT(tex);
  if (tex->desc.mips >= 2) enc.generateMipmapsForTexture(tex->texture);
}

// ---- encoders in general ----
void gpu_encoder_debug_push(gpu_encoder handle, const char* fmt, ...) {
  MTLCommandEncoder& enc = live_encoder(handle);
  char name[kGpuDebugLabelSize];
  va_list args;
  va_start(args, fmt);
  gpu_format_debug_label(name, fmt, args);
  va_end(args);
  enc.pushDebugGroup(name);
}

void gpu_encoder_debug_push_text(gpu_encoder handle, const char* text) {
  // As "%s" would write it (a null text as "(null)"): cut to the name's
  // room, with no formatting.
  if (!text) text = "(null)";
  live_encoder(handle).pushDebugGroup(std::string_view(text, strnlen(text, kGpuDebugLabelSize - 1)));
}

void gpu_encoder_debug_pop(gpu_encoder handle) { live_encoder(handle).popDebugGroup(); }

void gpu_destroy_encoder(gpu_encoder handle) {
  GPU_ASSERT_MAIN_THREAD();
  if (handle.id == gpu_invalid_id) return;
  gpu_encoder_obj* coder = s_gpu.encoders.lookup(handle);
  IM_ASSERT(coder);
  keep_spare(*coder);
  coder->encoder.reset();
  coder->target = 0;
  s_gpu.encoders.free(handle);
}

// ---- CPU transfers ----
void gpu_texture_set_bits(gpu_texture texture, uint32_t layer, uint32_t mip, uint32_t bytes,
                          const void* src, uint32_t stride) {
  gpu_texture_obj* tex = s_gpu.textures.lookup(texture);
  IM_ASSERT(tex && tex->texture);
  IM_ASSERT(mip < tex->desc.mips);
  IM_ASSERT(layer == 0);
  uint32_t mip_w = tex->desc.dims_x >> mip;
  uint32_t mip_h = tex->desc.dims_y >> mip;
  uint32_t bpp = gpu_format_bytes_per_pixel(tex->desc.format);
  IM_ASSERT(bytes == mip_w * mip_h * bpp);
  IM_ASSERT(stride == 0 || stride >= mip_w * bpp);
  tex->texture->replaceRegion(MTLRegionMake2D(0, 0, mip_w, mip_h), mip, 0, src,
                              stride ? stride : mip_w * bpp, 0);
}

void gpu_texture_set_rect(gpu_texture texture, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                          const void* src, uint32_t stride) {
  gpu_texture_obj* tex = s_gpu.textures.lookup(texture);
  IM_ASSERT(tex && tex->texture);
  uint32_t bpp = gpu_format_bytes_per_pixel(tex->desc.format);
  IM_ASSERT(stride == 0 || stride >= w * bpp);
  tex->texture->replaceRegion(MTLRegionMake2D(x, y, w, h), 0, 0, src, stride ? stride : w * bpp, 0);
}

void gpu_texture_read(gpu_texture texture, void* dst) {
  gpu_texture_obj* tex = s_gpu.textures.lookup(texture);
  IM_ASSERT(tex);
  uint32_t bpp = gpu_format_bytes_per_pixel(tex->desc.format);
  tex->texture->getBytes(dst, tex->desc.dims_x * bpp, 0,
                         MTLRegionMake2D(0, 0, tex->desc.dims_x, tex->desc.dims_y), 0, 0);
}

void gpu_texture_read_rect(gpu_texture texture, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                           void* dst) {
  gpu_texture_obj* tex = s_gpu.textures.lookup(texture);
  IM_ASSERT(tex);
  IM_ASSERT(x + w <= tex->desc.dims_x);
  IM_ASSERT(y + h <= tex->desc.dims_y);
  uint32_t bpp = gpu_format_bytes_per_pixel(tex->desc.format);
  tex->texture->getBytes(dst, tex->desc.dims_x * bpp, 0, MTLRegionMake2D(x, y, w, h), 0, 0);
}

// ---- capture ----
// A capture of the whole device into "Inkmoor.gputrace" in the documents
// folder; the document appears when the capture stops.
namespace {

std::string gpu_capture_path() {
  const std::vector<std::string> dirs =
      NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
  std::string documents = !dirs.empty() && !dirs.front().empty() ? dirs.front() : NSHomeDirectory() + "/Documents";
  return documents + "/Inkmoor.gputrace";
}

}  // namespace

bool gpu_capture_is_active() { return MTLCaptureManager::sharedCaptureManager().isCapturing(); }

void gpu_capture_start() {
  const std::string path = gpu_capture_path();
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
  MTLCaptureDescriptor descriptor;
  descriptor.captureObject = s_gpu.device;
  descriptor.destination = MTLCaptureDestinationGPUTraceDocument;
  descriptor.outputURL = path;
  MTLError error;
  if (!MTLCaptureManager::sharedCaptureManager().startCaptureWithDescriptor(descriptor, &error))
    im_log("Failed to start capture, error %s", error.description.c_str());
}

void gpu_capture_stop() { MTLCaptureManager::sharedCaptureManager().stopCapture(); }
