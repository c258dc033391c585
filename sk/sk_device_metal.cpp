#include "sk/sk_device_metal.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "gpu/gpu_metal.h"
#include "platform/dispatch/dispatch.h"
#include "sk/sk_canvas.h"
#include "sk/sk_history.h"
#include "sk/sk_image.h"
#include "sk/sk_log.h"
#include "sk/sk_render.h"
#include "sk/sk_state.h"

namespace {
// Devices inside a run (main thread only).
std::vector<sk_device_metal*> g_runs;

}  // namespace

sk_device_s* sk__device_create(sk_state_s* state) {
  auto* device = new sk_device_metal();
  device->canvas = state->canvas;
  return device;
}

sk_device_metal::~sk_device_metal() {
  // The completion handlers of committed command buffers store into
  // `completed`: none may run after the device is gone.
  if (run_depth > 0) g_runs.erase(std::find(g_runs.begin(), g_runs.end(), this));
  if (lastCommitted) lastCommitted->waitUntilCompleted();
  sk_log(2, "Metal device freed\n");
}

// ---- attaching the platform device ------------------------------------------

namespace {

struct PipeRow {
  const char* vertex;
  const char* fragment;
  MTLPixelFormat format;
  bool blended;
  bool constant0, constant1;  // the stage-apply rows specialise CompositeStageFS
};

const PipeRow kPipes[12] = {
    {"DrawRectVS", "DrawCheckerFS", MTLPixelFormatBGRA8Unorm, false, false, false},
    {"DrawRectVS", "DrawCheckerFS", MTLPixelFormatRGBA16Unorm, false, false, false},
    {"DrawRectVS", "DrawDotFS", MTLPixelFormatBGRA8Unorm, false, false, false},
    {"DrawRectVS", "DrawRectFS", MTLPixelFormatBGRA8Unorm, false, false, false},
    {"DrawRectVS", "DrawRectFS", MTLPixelFormatRGBA16Unorm, false, false, false},
    {"DrawRectVS", "DrawRectFS", MTLPixelFormatBGRA8Unorm, true, false, false},
    {"DrawRectVS", "DrawRectFS", MTLPixelFormatRGBA16Unorm, true, false, false},
    {"DrawStampQuadVS", "DrawStampOverFS", MTLPixelFormatRGBA16Unorm, false, false, false},
    {"TrianglesVS", "TrianglesFS", MTLPixelFormatRGBA16Unorm, true, false, false},
    {"VectorFillVS", "VectorFillFS", MTLPixelFormatRGBA16Unorm, true, false, false},
    {"CompositeVS", "CompositeStageFS", MTLPixelFormatRGBA16Unorm, false, true, true},
    {"CompositeVS", "CompositeStageFS", MTLPixelFormatRGBA16Unorm, false, false, true},
};

MTLFunctionConstantValues constants(bool c0, bool c1, int32_t c2) {
  MTLFunctionConstantValues values;
  values.setConstantValue(&c0, MTLDataTypeBool, size_t{0});
  values.setConstantValue(&c1, MTLDataTypeBool, size_t{1});
  values.setConstantValue(&c2, MTLDataTypeInt, size_t{2});
  return values;
}

void premultiplied_over(MTLRenderPipelineColorAttachmentDescriptor* a) {
  a->blendingEnabled = true;
  a->sourceRGBBlendFactor = a->sourceAlphaBlendFactor = MTLBlendFactorOne;
  a->destinationRGBBlendFactor = a->destinationAlphaBlendFactor = MTLBlendFactorOneMinusSourceAlpha;
  a->rgbBlendOperation = a->alphaBlendOperation = MTLBlendOperationAdd;
}

[[noreturn]] void fail(const char* what, int index, const MTLError& error) {
  sk_log(0, what, index, error.description.c_str());
  IM_ASSERT(0);
  std::abort();
}

void build_composite_pipes(sk_device_metal* d) {
  auto vertex = d->library->newFunctionWithName("CompositeVS");
  for (int blend = 0; blend < 16; ++blend) {
    for (int slm = 0; slm < 3; ++slm) {
      MTLError error;
      auto fragment = d->library->newFunctionWithName("CompositeFS", constants(slm >= 1, slm != 1, blend), &error);
      if (!vertex || !fragment) fail("Failed to get function %d, error %s\n", blend * 3 + slm, error);
      MTLRenderPipelineDescriptor desc;
      char label[32];
      std::snprintf(label, sizeof label, "composite %d %d", blend, slm);
      desc.label = label;
      desc.vertexFunction = vertex;
      desc.fragmentFunction = fragment;
      desc.colorAttachments[0].pixelFormat = MTLPixelFormatRGBA16Unorm;
      d->pipe_comp[blend * 3 + slm] = d->device->newRenderPipelineStateWithDescriptor(desc, &error);
      if (!d->pipe_comp[blend * 3 + slm]) fail("Failed to create render pipeline %d, error %s\n", blend * 3 + slm, error);
    }
  }
}

void build_table_pipes(sk_device_metal* d) {
  for (int i = 0; i < 12; ++i) {
    const PipeRow& row = kPipes[i];
    MTLError error;
    auto vertex = d->library->newFunctionWithName(row.vertex, constants(false, false, 0), &error);
    auto fragment = vertex ? d->library->newFunctionWithName(row.fragment, constants(row.constant0, row.constant1, 0), &error)
                           : nullptr;
    if (!vertex || !fragment) fail("Failed to get function %d, error %s\n", i, error);
    MTLRenderPipelineDescriptor desc;
    desc.vertexFunction = vertex;
    desc.fragmentFunction = fragment;
    desc.colorAttachments[0].pixelFormat = row.format;
    if (row.blended) premultiplied_over(&desc.colorAttachments[0]);
    if (i == 9) desc.stencilAttachmentPixelFormat = MTLPixelFormatStencil8;
    d->pipe[i] = d->device->newRenderPipelineStateWithDescriptor(desc, &error);
    if (!d->pipe[i]) fail("Failed to create render pipeline %d, error %s\n", i, error);
  }
}

std::shared_ptr<MTLTexture> scratch_texture(sk_device_metal* d, MTLPixelFormat format, MTLStorageMode storage) {
  MTLTextureDescriptor desc = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(format, 512, 512, false);
  desc.storageMode = storage;
  desc.usage = format == MTLPixelFormatStencil8 ? MTLTextureUsageRenderTarget
                                               : MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget;
  return d->device->newTextureWithDescriptor(desc);
}

void build_stencil(sk_device_metal* d) {
  d->supersample_tex = scratch_texture(d, MTLPixelFormatRGBA16Unorm, MTLStorageModePrivate);
  d->stencil_tex = scratch_texture(d, MTLPixelFormatStencil8, MTLStorageModeMemoryless);
  d->clear_tex = scratch_texture(d, MTLPixelFormatRGBA16Unorm, MTLStorageModePrivate);
  MTLError error;
  MTLRenderPipelineDescriptor desc;
  desc.vertexFunction = d->library->newFunctionWithName("DrawVectorVS");
  desc.fragmentFunction = d->library->newFunctionWithName("DrawVectorStencilFS");
  desc.colorAttachments[0].pixelFormat = MTLPixelFormatRGBA16Unorm;
  desc.colorAttachments[0].writeMask = MTLColorWriteMaskNone;
  desc.stencilAttachmentPixelFormat = MTLPixelFormatStencil8;
  d->pipe_stencil = d->device->newRenderPipelineStateWithDescriptor(desc, &error);
  if (!d->pipe_stencil) fail("Failed to create stencil pipeline%d: %s\n", 0, error);
  d->depth_default = d->device->newDepthStencilStateWithDescriptor(MTLDepthStencilDescriptor{});
  MTLDepthStencilDescriptor winding;
  MTLStencilDescriptor front, back;
  front.depthStencilPassOperation = MTLStencilOperationIncrementWrap;
  back.depthStencilPassOperation = MTLStencilOperationDecrementWrap;
  winding.frontFaceStencil = front;
  winding.backFaceStencil = back;
  d->depth_winding = d->device->newDepthStencilStateWithDescriptor(winding);
  MTLDepthStencilDescriptor cover;
  MTLStencilDescriptor zero;
  zero.stencilCompareFunction = MTLCompareFunctionNotEqual;
  zero.stencilFailureOperation = zero.depthFailureOperation = zero.depthStencilPassOperation = MTLStencilOperationZero;
  cover.frontFaceStencil = cover.backFaceStencil = zero;
  d->depth_cover = d->device->newDepthStencilStateWithDescriptor(cover);
}

}  // namespace

void sk_device_set(sk_state_s* state, std::shared_ptr<MTLDevice> device, std::shared_ptr<MTLCommandQueue> queue) {
  IM_ASSERT(state && state->canvas && state->device && device && queue);
  auto* d = static_cast<sk_device_metal*>(state->device);
  if (d->device) {
    IM_ASSERT(d->device == device);
    return;
  }
  sk_shaders_register();
  gpu_setup_desc setup;
  setup.device = device;
  setup.queue = queue;
  gpu_setup(&setup);
  d->device = device;
  IM_ASSERT(!d->commandQueue && !d->library);
  d->commandQueue = queue;
  d->library = device->newDefaultLibrary();
  build_composite_pipes(d);
  build_table_pipes(d);
  build_stencil(d);
  const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
  d->quad_indices = device->newBufferWithBytes(quad, sizeof quad, MTLResourceStorageModeShared);
  const uint16_t tile_quad[6] = {0, 1, 3, 0, 3, 2};
  d->tile_quad_indices = device->newBufferWithBytes(tile_quad, sizeof tile_quad, MTLResourceStorageModeShared);
  // Commands that ran before there was a device left the layers without
  // pixels, and rollback snapshots taken then hold none either: running the
  // history again from its start makes them.
  if (sk_history_get_count(state->history) > 0) sk_history_replay_from_index(state->history, 0);
}

// ---- the command buffer bracket ---------------------------------------------

namespace {

// Updates per command buffer inside a run: enough that committing costs
// little, few enough that the pool's buffers come back while a long run
// goes on (a buffer returns only once its command buffer has finished).
constexpr uint32_t kRunUpdates = 256;

}  // namespace

void sk_device_metal::begin_updates() {
  if (!commandQueue) return;  // no Metal device attached: nothing records
  if (run_depth == 0) IM_ASSERT(!commandBuffer);
  IM_ASSERT(!updating);
  updating = true;
  if (!commandBuffer) commandBuffer = commandQueue->commandBuffer();
}

void sk_device_metal::end_updates(void (*completion)(void*), void* user_data) {
  if (!commandQueue) return;
  IM_ASSERT(commandBuffer && updating);
  updating = false;
  if (completion) {
    commandBuffer->addCompletedHandler([this, n = submitted, completion, user_data](MTLCommandBuffer&) {
      completed.store(n);  // on the GPU thread
      dispatch_async(dispatch_get_main_queue(), [completion, user_data] { completion(user_data); });
    });
  }
  if (run_depth > 0 && ++run_updates < kRunUpdates) return;
  commit();
}

void sk_device_metal::commit() {
  IM_ASSERT(commandBuffer && !updating);
  uint32_t n = submitted++;
  commandBuffer->addCompletedHandler([this, n](MTLCommandBuffer&) { completed.store(n); });  // on the GPU thread
  commandBuffer->setExpectedWork(static_cast<size_t>(std::max<uint64_t>(work, 1)));
  work = 0;
  commandBuffer->commit();
  lastCommitted = std::move(commandBuffer);
  run_updates = 0;
}

void sk_device_metal::begin_run() {
  if (run_depth++ == 0) g_runs.push_back(this);
}

void sk_device_metal::end_run() {
  IM_ASSERT(run_depth > 0);
  if (--run_depth > 0) return;
  g_runs.erase(std::find(g_runs.begin(), g_runs.end(), this));
  if (commandBuffer && !updating) commit();
}

void sk_device_commit_runs() {
  for (sk_device_metal* d : g_runs)
    if (d->commandBuffer && !d->updating) d->commit();
}

void sk_device_metal::image_copy(sk_image_s* source, sk_image_s* destination) {
  IM_ASSERT(source && destination);
  IM_ASSERT(source->format == destination->format && source->width == destination->width &&
            source->height == destination->height);
  IM_ASSERT(!source->needs_clear);
  IM_ASSERT(commandBuffer);
  auto blit = commandBuffer->blitCommandEncoder();
  blit->copyFromTexture(gpu_texture_get_native(source->tex), gpu_texture_get_native(destination->tex));
  blit->endEncoding();
  work += uint64_t{source->width} * source->height;
  destination->needs_clear = false;
}

void sk_device_metal::image_copy_rect(sk_image_s* source, sk_image_s* destination, uint32_t x, uint32_t y, uint32_t w,
                                      uint32_t h) {
  IM_ASSERT(source && destination && commandBuffer);
  IM_ASSERT(source->format == destination->format && source->width == destination->width &&
            source->height == destination->height);
  IM_ASSERT(!source->needs_clear && !destination->needs_clear);
  IM_ASSERT(x + w <= source->width && y + h <= source->height);
  if (!w || !h) return;
  auto blit = commandBuffer->blitCommandEncoder();
  blit->copyFromTexture(gpu_texture_get_native(source->tex), 0, 0, MTLOrigin{x, y, 0}, MTLSize{w, h, 1},
                        gpu_texture_get_native(destination->tex), 0, 0, MTLOrigin{x, y, 0});
  blit->endEncoding();
  work += uint64_t{w} * h;
}

void sk_device_metal::image_clear_rect(sk_image_s* image, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  IM_ASSERT(image && commandBuffer && clear_tex);
  IM_ASSERT(image->format == sk_format_rgba16 && x + w <= image->width && y + h <= image->height);
  IM_ASSERT(w <= clear_tex->width() && h <= clear_tex->height());
  if (!w || !h) return;
  auto blit = commandBuffer->blitCommandEncoder();
  blit->copyFromTexture(clear_tex, 0, 0, MTLOrigin{0, 0, 0}, MTLSize{w, h, 1}, gpu_texture_get_native(image->tex), 0, 0,
                        MTLOrigin{x, y, 0});
  blit->endEncoding();
  work += uint64_t{w} * h;
}

void sk_device_metal::image_fill(sk_image_s* image, float r, float g, float b, float a) {
  IM_ASSERT(image && commandBuffer && image->tex.id != 0);
  MTLRenderPassDescriptor pass;
  pass.colorAttachments[0].texture = gpu_texture_get_native(image->tex);
  pass.colorAttachments[0].loadAction = MTLLoadActionClear;
  pass.colorAttachments[0].storeAction = MTLStoreActionStore;
  pass.colorAttachments[0].clearColor = MTLClearColor{r, g, b, a};
  commandBuffer->renderCommandEncoderWithDescriptor(pass)->endEncoding();
  work += uint64_t{image->width} * image->height;
  image->needs_clear = false;
}

void sk_device_metal::draw_dot(sk_render_s* render, float x, float y, float radius) {
  IM_ASSERT(render && render->encoder);
  const float rect[8] = {1280, 720, 0, 0, x - radius, y - radius, 2 * radius, 2 * radius};
  render->encoder->setRenderPipelineState(pipe[2]);
  render->encoder->setVertexBytes(rect, sizeof rect, 0);
  render->encoder->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
}
