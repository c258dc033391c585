#pragma once
// Render pass descriptors: the attachments of a pass with their load and
// store actions. Only colour attachment 0 is used.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/metal/metal_types.h"

class MTLTexture;

struct MTLRenderPassColorAttachmentDescriptor {
  std::shared_ptr<MTLTexture> texture;
  size_t level = 0;
  MTLLoadAction loadAction = MTLLoadActionDontCare;
  MTLStoreAction storeAction = MTLStoreActionStore;
  MTLClearColor clearColor{0, 0, 0, 1};  // not premultiplied, linear for sRGB
  std::shared_ptr<MTLTexture> resolveTexture;
  size_t resolveLevel = 0;
};
struct MTLRenderPassDepthAttachmentDescriptor {
  std::shared_ptr<MTLTexture> texture;
  MTLLoadAction loadAction = MTLLoadActionClear;
  MTLStoreAction storeAction = MTLStoreActionDontCare;
  double clearDepth = 1.0;
};
struct MTLRenderPassStencilAttachmentDescriptor {
  std::shared_ptr<MTLTexture> texture;
  MTLLoadAction loadAction = MTLLoadActionClear;
  MTLStoreAction storeAction = MTLStoreActionDontCare;
  uint32_t clearStencil = 0;
};

struct MTLRenderPassDescriptor {
  std::array<MTLRenderPassColorAttachmentDescriptor, 1> colorAttachments{};
  MTLRenderPassDepthAttachmentDescriptor depthAttachment;
  MTLRenderPassStencilAttachmentDescriptor stencilAttachment;

  static MTLRenderPassDescriptor renderPassDescriptor() { return {}; }
};
