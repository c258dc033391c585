// The lines a GPU trace holds for one recorded pass: its attachments or
// kernel, then one line per draw, dispatch or copy, indented under it.
// Resources are named by their label (or "unlabelled"), size and format.
#include <cstdarg>
#include <cstdio>

#include "platform/metal/MTLLibrary.h"
#include "platform/metal/metal_internal.h"

namespace {

void traceLine(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void traceLine(std::string& out, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  out += text;
  out += '\n';
}

const char* traceFormatName(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormatInvalid: return "Invalid";
    case MTLPixelFormatR8Unorm: return "R8Unorm";
    case MTLPixelFormatR16Unorm: return "R16Unorm";
    case MTLPixelFormatR16Float: return "R16Float";
    case MTLPixelFormatR32Float: return "R32Float";
    case MTLPixelFormatBGRA8Unorm: return "BGRA8Unorm";
    case MTLPixelFormatBGRA8Unorm_sRGB: return "BGRA8Unorm_sRGB";
    case MTLPixelFormatRGBA8Unorm: return "RGBA8Unorm";
    case MTLPixelFormatRGBA16Float: return "RGBA16Float";
    case MTLPixelFormatRGBA16Unorm: return "RGBA16Unorm";
    case MTLPixelFormatStencil8: return "Stencil8";
    case MTLPixelFormatDepth32Float_Stencil8: return "Depth32Float_Stencil8";
  }
  return "?";
}

const char* traceLoadName(MTLLoadAction action) {
  return action == MTLLoadActionClear ? "clear" : action == MTLLoadActionLoad ? "load" : "dontcare";
}

const char* traceStoreName(MTLStoreAction action) {
  return action == MTLStoreActionStore               ? "store"
         : action == MTLStoreActionMultisampleResolve ? "resolve"
                                                      : "dontcare";
}

const char* traceLabelOf(const std::string& label) { return label.empty() ? "unlabelled" : label.c_str(); }

// "label" 256 x 256 BGRA8Unorm (level 1 when not 0)
std::string traceTextureName(const MTLTexture* texture, size_t level = 0) {
  if (!texture) return "none";
  char text[256];
  std::snprintf(text, sizeof text, "\"%s\" %zu x %zu %s", traceLabelOf(texture->label()), texture->width(),
                texture->height(), traceFormatName(texture->pixelFormat()));
  std::string name = text;
  if (level) name += " level " + std::to_string(level);
  return name;
}

const char* traceFunctionName(const std::shared_ptr<MTLFunction>& function) {
  return function ? function->name().c_str() : "none";
}

void traceAttachments(const MTLRenderPassDescriptor& d, std::string& out) {
  const auto& color = d.colorAttachments[0];
  if (color.texture) {
    const MTLClearColor& c = color.clearColor;
    traceLine(out, "    colour %s, load %s, store %s, clear (%g, %g, %g, %g)",
         traceTextureName(color.texture.get(), color.level).c_str(), traceLoadName(color.loadAction),
         traceStoreName(color.storeAction), c.red, c.green, c.blue, c.alpha);
    if (color.resolveTexture)
      traceLine(out, "    resolve into %s", traceTextureName(color.resolveTexture.get(), color.resolveLevel).c_str());
  }
  if (d.depthAttachment.texture)
    traceLine(out, "    depth %s, load %s, store %s, clear %g", traceTextureName(d.depthAttachment.texture.get()).c_str(),
         traceLoadName(d.depthAttachment.loadAction), traceStoreName(d.depthAttachment.storeAction),
         d.depthAttachment.clearDepth);
  if (d.stencilAttachment.texture)
    traceLine(out, "    stencil %s, load %s, store %s, clear %u",
         traceTextureName(d.stencilAttachment.texture.get()).c_str(), traceLoadName(d.stencilAttachment.loadAction),
         traceStoreName(d.stencilAttachment.storeAction), d.stencilAttachment.clearStencil);
}

void traceDraw(const MTLDrawRecord& draw, size_t number, std::string& out) {
  const MTLRenderPipelineDescriptor& p = draw.pipeline->descriptor();
  const char* shape = draw.type == MTLPrimitiveTypeTriangleStrip ? "triangle strip" : "triangles";
  std::string indices = draw.indexBuffer ? (draw.indexType == MTLIndexTypeUInt16 ? ", 16-bit indices" : ", 32-bit indices") : "";
  traceLine(out, "    draw %zu: pipeline \"%s\" (vertex %s, fragment %s), %s, %zu vertices from %zu%s, %zu instances, "
       "scissor (%zu, %zu, %zu x %zu)",
       number, traceLabelOf(p.label), traceFunctionName(p.vertexFunction), traceFunctionName(p.fragmentFunction), shape,
       draw.count, draw.start, indices.c_str(), draw.instances, draw.scissor.x, draw.scissor.y,
       draw.scissor.width, draw.scissor.height);
  for (int i = 0; draw.fragment && i < draw.fragment->textureEnd; ++i) {
    if (const MTLTexture* t = draw.fragment->textures[i].get())
      traceLine(out, "      fragment texture %d: %s", i, traceTextureName(t).c_str());
  }
}

}  // namespace

void MTLTraceRenderPass(const MTLRenderPassRecord& pass, const std::string& label, MTLCapturedWork& into) {
  ++into.passes;
  traceLine(into.lines, "  render pass %zu \"%s\": %zu x %zu, %zu sample%s, %zu draws", into.passes, traceLabelOf(label),
       pass.width, pass.height, pass.samples, pass.samples == 1 ? "" : "s", pass.draws.size());
  traceAttachments(pass.desc, into.lines);
  for (const MTLDrawRecord& draw : pass.draws) traceDraw(draw, ++into.draws, into.lines);
}

void MTLTraceComputePass(const MTLComputePassRecord& pass, const std::string& label, MTLCapturedWork& into) {
  ++into.passes;
  traceLine(into.lines, "  compute pass %zu \"%s\", %zu dispatches", into.passes, traceLabelOf(label), pass.dispatches.size());
  for (const MTLDispatchRecord& d : pass.dispatches) {
    traceLine(into.lines, "    dispatch %zu: kernel %s, %zu x %zu x %zu groups of %zu x %zu x %zu", ++into.dispatches,
         traceFunctionName(d.pipeline->function()), d.groups.width, d.groups.height, d.groups.depth, d.threads.width,
         d.threads.height, d.threads.depth);
  }
}

void MTLTraceBlitPass(const MTLBlitPassRecord& pass, const std::string& label, MTLCapturedWork& into) {
  ++into.passes;
  traceLine(into.lines, "  blit pass %zu \"%s\", %zu operations", into.passes, traceLabelOf(label), pass.ops.size());
  for (const MTLBlitOp& op : pass.ops) {
    ++into.copies;
    if (op.kind == MTLBlitOp::Mips) {
      traceLine(into.lines, "    mipmaps of %s", traceTextureName(op.destination.get()).c_str());
      continue;
    }
    traceLine(into.lines, "    copy %zu x %zu from %s at (%zu, %zu) to %s at (%zu, %zu)", op.size.width, op.size.height,
         traceTextureName(op.source.get(), op.sourceLevel).c_str(), op.sourceOrigin.x, op.sourceOrigin.y,
         traceTextureName(op.destination.get(), op.destinationLevel).c_str(), op.destinationOrigin.x,
         op.destinationOrigin.y);
  }
}
