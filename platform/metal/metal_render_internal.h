#pragma once
// Shared by the parts of render-pass execution: a draw after its vertex
// stage and set-up (primitives in draw order), the pass's targets, and the
// shading of spans and quads. Internal to the software GPU.
#include <cstdint>
#include <vector>

#include "platform/metal/metal_blend.h"
#include "platform/metal/metal_internal.h"
#include "platform/metal/metal_raster.h"

namespace mtl_render {

constexpr int kChunk = kMTLMaxSpan;  // pixels per fragment call at most

// One primitive of a draw, in draw order.
struct Primitive {
  enum Kind : uint8_t {
    Triangle,  // triangles[index]
    Pair,      // triangles[index] and [index + 1], sharing their planes
    Quad,      // quads[index]
  };
  Kind kind;
  uint32_t index;
};

// Everything a band needs to run one draw.
struct PreparedDraw {
  const MTLDrawRecord* rec = nullptr;
  // The fragment stage's argument table, kept with the draw from pass to
  // pass: each draw clears only the slots the last one held.
  MTLArguments fragmentArgs;
  MTLArgumentEnds fragmentHeld;
  const MTLFragmentFunction* fragment = nullptr;
  // The pipeline's fragment quad form, when the pass lets it write the
  // target (single sample, no depth or stencil attachment in use).
  MTLQuadFragmentFunction quadFragment = nullptr;
  bool quadSplits = false;  // it takes split quads
  bool readsDestination = true;
  int varyings = 0;
  MTLBlender blender;
  MTLColorWriteMask writeMask = MTLColorWriteMaskAll;
  bool needDestination = false;
  bool depthStencil = false;  // any depth or stencil work
  // The scissor's columns: only pixels in [clipX0, clipX1) are shaded.
  // Primitives are set up across the target's columns, so spans start
  // where they would without a scissor (see MTLRasterState).
  int32_t clipX0 = 0, clipX1 = 0;
  // With a stencil target and no depth target, a stencil value's test and
  // update depend on that value alone: per face (back, front), each
  // value's next value and whether it passes.
  bool stencilOnly = false;
  uint8_t stencilNext[2][256];
  uint8_t stencilPass[2][256];
  std::vector<MTLSetupTriangle> triangles;
  std::vector<MTLSetupQuad> quads;
  std::vector<float> planes;
  std::vector<Primitive> primitives;

  // Rows [first, second) the primitive covers.
  std::pair<int32_t, int32_t> rowsOf(const Primitive& p) const;
  // The pixels of the primitive's bounds in the scissor.
  size_t areaOf(const Primitive& p) const;
  // Empties it for another draw, keeping the vectors' memory.
  void reset();
};

struct PassTargets {
  MTLTexture* color = nullptr;
  size_t level = 0;
  const MTLPixelCodec* codec = nullptr;
  size_t bpp = 0;
  MTLTexture* depth = nullptr;    // has a depth plane
  MTLTexture* stencil = nullptr;  // has a stencil plane
  int width = 0, height = 0, samples = 1;
  // Pixels per row of the depth and stencil planes: their texture's width,
  // which may exceed the pass's (a scratch stencil shared by smaller targets).
  int depthStencilWidth = 0;
};

// Where a span's varyings come from: a triangle's planes (with its
// perspective and depth), or a quad's.
struct SpanPlanes {
  const float* planes;
  double refX, refY;
  uint32_t instance;
  bool front;
  const MTLSetupTriangle* triangle;  // null for quads

  static SpanPlanes of(const PreparedDraw& d, const MTLSetupTriangle& t) {
    return {d.planes.data() + t.planes, t.refX, t.refY, t.instance, t.front, &t};
  }
  static SpanPlanes of(const PreparedDraw& d, const MTLSetupQuad& q) {
    return {d.planes.data() + q.planes, q.refX, q.refY, q.instance, q.front, nullptr};
  }
  // A split quad's right part.
  static SpanPlanes second(const PreparedDraw& d, const MTLSetupQuad& q) {
    return {d.planes.data() + q.planes2, q.refX2, q.refY2, q.instance, q.front, nullptr};
  }
};

// Runs the vertex stage of a draw and sets up its primitives.
void prepareDraw(const MTLRenderPassRecord& pass, const MTLDrawRecord& r, const PassTargets& t,
                 PreparedDraw& d);

// Shades pixels [x, x + n) of row y (n <= kChunk) with the fragment
// function; `cover`: with multisampling, the covered samples of each pixel.
void shadeSpan(const PreparedDraw& d, const PassTargets& t, const SpanPlanes& p, int y, int x,
               int n, const uint8_t* cover);

// Rows [y0, y1) of a quad, the pixels of them in the draw's scissor
// columns: the fragment's quad form, or its spans.
void shadeQuadRows(const PreparedDraw& d, const PassTargets& t, const MTLSetupQuad& q, int y0,
                   int y1);

}  // namespace mtl_render
