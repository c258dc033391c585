// The vertex stage of a draw and the set-up of its primitives. A draw of
// instanced quads (six indices naming four corners) shades the corners
// once per instance, through the vertex function's quad form when it has
// one, and sets each instance up as one quad when its corners form a
// parallelogram; other instances and draws become triangles.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/base/im_assert.h"
#include "platform/metal/MTLLibrary.h"
#include "platform/metal/metal_execution.h"
#include "platform/metal/metal_render_internal.h"

namespace mtl_render {
namespace {

bool isNormalized(MTLPixelFormat f) {
  return f != MTLPixelFormatR16Float && f != MTLPixelFormatR32Float &&
         f != MTLPixelFormatRGBA16Float;
}

float4 fetchAttribute(MTLVertexFormat f, const uint8_t* p) {
  float v[4];
  switch (f) {
    case MTLVertexFormatUChar4Normalized:
      return float4{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    case MTLVertexFormatFloat:
      std::memcpy(v, p, 4);
      return float4{v[0], 0, 0, 1};
    case MTLVertexFormatFloat2:
      std::memcpy(v, p, 8);
      return float4{v[0], v[1], 0, 1};
    case MTLVertexFormatFloat3:
      std::memcpy(v, p, 12);
      return float4{v[0], v[1], v[2], 1};
    case MTLVertexFormatFloat4:
      std::memcpy(v, p, 16);
      return float4{v[0], v[1], v[2], v[3]};
    default:
      return float4{0, 0, 0, 1};
  }
}

struct VertexStage {
  const MTLDrawRecord* rec;
  const MTLVertexFunction* fn;
  MTLQuadVertexFunction quadFn;
  const MTLVertexDescriptor* layout;
  const MTLArguments& args;
  int varyings;  // the ones the fragment reads: zero unless the function writes them

  uint32_t indexAt(size_t i) const { return MTLDrawIndexAt(*rec, i); }

  void run(uint32_t vertexID, uint32_t instanceID, MTLClipVertex& out) const {
    float4 attrs[kMTLMaxVertexAttributes];
    MTLVertexIn in{vertexID, instanceID, &args, nullptr};
    if (layout) {
      for (int a = 0; a < kMTLMaxVertexAttributes; ++a) {
        const MTLVertexAttributeDescriptor& ad = layout->attributes[a];
        if (ad.format == MTLVertexFormatInvalid) break;
        const MTLVertexBufferLayoutDescriptor& ld = layout->layouts[ad.bufferIndex];
        size_t element = ld.stepFunction == MTLVertexStepFunctionPerVertex ? vertexID
                         : ld.stepFunction == MTLVertexStepFunctionPerInstance
                             ? instanceID / std::max<size_t>(ld.stepRate, 1)
                             : 0;
        size_t at = ad.offset + element * ld.stride;
        IM_ASSERT(args.buffers[ad.bufferIndex] &&
                  at + MTLVertexFormatSize(ad.format) <= args.bufferLengths[ad.bufferIndex]);
        attrs[a] = fetchAttribute(ad.format, args.buffers[ad.bufferIndex] + at);
      }
      in.attributes = attrs;
    }
    out.position = float4{0, 0, 0, 1};
    std::fill_n(out.varyings, varyings, 0.0f);
    (*fn)(in, out);
  }
};

// Appends a primitive for every triangle or quad added since the sizes
// were `triangles` and `quads`.
void recordPrimitives(PreparedDraw& d, size_t triangles, size_t quads) {
  for (size_t i = triangles; i < d.triangles.size(); ++i)
    d.primitives.push_back({Primitive::Triangle, static_cast<uint32_t>(i)});
  for (size_t i = quads; i < d.quads.size(); ++i)
    d.primitives.push_back({Primitive::Quad, static_cast<uint32_t>(i)});
}

// The shape of an instanced quad draw: the four vertex IDs its six
// indices name, which of them each index is, and the corners' roles in
// its two triangles (where they make a quad stamps' boxes may take).
struct QuadShape {
  uint32_t ids[4];
  int corner[6];
  bool idsAreCorners;  // ids are 0, 1, 2, 3 in that order (the quad form's)
  bool boxes;          // `roles` holds them
  MTLQuadCorners roles;
};

// The shape six index values name; false where they name no quad.
bool quadShapeOf(const uint32_t (&index)[6], QuadShape* shape) {
  int distinct = 0;
  for (int i = 0; i < 6; ++i) {
    const uint32_t id = index[i];
    int k = 0;
    while (k < distinct && shape->ids[k] != id) ++k;
    if (k == distinct) {
      if (distinct == 4) return false;
      shape->ids[distinct++] = id;
    }
    shape->corner[i] = k;
  }
  if (distinct != 4) return false;
  // Sorted ids let the quad form's corners stand in for them.
  uint32_t sorted[4];
  std::copy(shape->ids, shape->ids + 4, sorted);
  std::sort(sorted, sorted + 4);
  shape->idsAreCorners = sorted[0] == 0 && sorted[3] == 3;
  if (shape->idsAreCorners) {
    for (int i = 0; i < 6; ++i) shape->corner[i] = static_cast<int>(shape->ids[shape->corner[i]]);
    for (uint32_t k = 0; k < 4; ++k) shape->ids[k] = k;
  }
  // Stamps' upright boxes take a set-up of their own, their corners' roles
  // found here once.
  shape->boxes = MTLQuadCornersOf(shape->corner, &shape->roles);
  return true;
}

// The last index values looked at and what they name, kept on this
// thread: a frame's draws (a tile's stamps, its composite) name their
// corners with the same six indices, draw after draw.
struct KeptShape {
  bool known;
  bool quad;
  uint32_t index[6];
  QuadShape shape;
};
thread_local KeptShape t_keptShape;

bool quadShape(const VertexStage& vs, const MTLDrawRecord& r, QuadShape* shape) {
  if (r.type != MTLPrimitiveTypeTriangle || r.count != 6 || !r.indexBuffer) return false;
  uint32_t index[6];
  for (int i = 0; i < 6; ++i) index[i] = vs.indexAt(static_cast<size_t>(i));
  KeptShape& kept = t_keptShape;
  if (!kept.known || std::memcmp(kept.index, index, sizeof index) != 0) {
    kept.quad = quadShapeOf(index, &kept.shape);
    std::memcpy(kept.index, index, sizeof index);
    kept.known = true;
  }
  if (kept.quad) *shape = kept.shape;
  return kept.quad;
}

// Whether four 2-D corners (w = 1) lie wholly beside the scissor, a pixel
// and more away: the quad covers no pixel there, and setting it up can be
// skipped (the window positions are those set-up works out, give or take
// rounding well below the margin).
bool outsideScissor(const MTLRasterState& rs, const MTLClipVertex* corners) {
  double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
  const MTLViewport& vp = rs.viewport;
  for (int k = 0; k < 4; ++k) {
    const float4& p = corners[k].position;
    if (p[3] != 1.0f) return false;
    const double x = vp.originX + (double(p[0]) + 1.0) * vp.width * 0.5;
    const double y = vp.originY + (1.0 - double(p[1])) * vp.height * 0.5;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  const double sx0 = double(rs.scissor.x), sy0 = double(rs.scissor.y);
  const double sx1 = sx0 + double(rs.scissor.width), sy1 = sy0 + double(rs.scissor.height);
  return x1 < sx0 - 1 || x0 > sx1 + 1 || y1 < sy0 - 1 || y0 > sy1 + 1;
}

void processQuads(const VertexStage& vs, const QuadShape& shape, const MTLRasterState& rs,
                  bool split, size_t firstInstance, size_t lastInstance, PreparedDraw& d) {
  const MTLDrawRecord& r = *vs.rec;
  MTLClipVertex corners[4] = {};
  const bool quadForm = vs.quadFn && shape.idsAreCorners;
  const MTLClipVertex* first[3] = {&corners[shape.corner[0]], &corners[shape.corner[1]],
                                   &corners[shape.corner[2]]};
  const MTLClipVertex* second[3] = {&corners[shape.corner[3]], &corners[shape.corner[4]],
                                    &corners[shape.corner[5]]};
  const bool boxes = shape.boxes;
  // Its boxes' fixed inputs compared once for the draw (not for each box).
  MTLBoxRun run(rs, shape.roles, split);
  for (size_t inst = firstInstance; inst < lastInstance; ++inst) {
    uint32_t instanceID = static_cast<uint32_t>(inst + r.baseInstance);
    if (quadForm) {
      for (MTLClipVertex& c : corners) c.position = float4{0, 0, 0, 1};
      MTLVertexIn in{0, instanceID, &vs.args, nullptr};
      vs.quadFn(in, corners);
    } else {
      for (int k = 0; k < 4; ++k) vs.run(shape.ids[k], instanceID, corners[k]);
    }
    // A box needs no scissor test first: its set-up drops one beside it.
    const size_t quads = d.quads.size();
    if (boxes && run.take(corners, instanceID, d.quads, d.planes)) {
      if (d.quads.size() != quads) d.primitives.push_back({Primitive::Quad, static_cast<uint32_t>(quads)});
      continue;
    }
    if (outsideScissor(rs, corners)) continue;
    const size_t triangles = d.triangles.size();
    if (!MTLTrySetupQuad(rs, first, second, instanceID, d.quads, d.planes, split)) {
      MTLSetupTriangles(rs, first[0], first[1], first[2], instanceID, d.triangles, d.planes);
      MTLSetupTriangles(rs, second[0], second[1], second[2], instanceID, d.triangles, d.planes);
    }
    recordPrimitives(d, triangles, quads);
  }
}

void processInstances(const VertexStage& vs, const MTLRasterState& rs, size_t firstInstance,
                      size_t lastInstance, PreparedDraw& d) {
  const MTLDrawRecord& r = *vs.rec;
  // Kept from draw to draw on this thread: each vertex is written in full
  // (position and the varyings read) before it is used.
  thread_local std::vector<MTLClipVertex> verts;
  if (verts.size() < r.count) verts.resize(r.count);
  // Indexed draws reuse vertices: remember the last few shaded indices.
  constexpr int kCache = 8;
  uint32_t cachedIndex[kCache];
  size_t cachedSlot[kCache];
  for (size_t inst = firstInstance; inst < lastInstance; ++inst) {
    uint32_t instanceID = static_cast<uint32_t>(inst + r.baseInstance);
    int cached = 0;
    for (size_t i = 0; i < r.count; ++i) {
      uint32_t id = vs.indexAt(i);
      bool hit = false;
      if (r.indexBuffer) {
        for (int c = 0; c < cached && !hit; ++c) {
          if (cachedIndex[c] == id) {
            verts[i] = verts[cachedSlot[c]];
            hit = true;
          }
        }
      }
      if (hit) continue;
      vs.run(id, instanceID, verts[i]);
      if (r.indexBuffer && cached < kCache) {
        cachedIndex[cached] = id;
        cachedSlot[cached++] = i;
      }
    }
    size_t triangles = d.triangles.size();
    if (r.type == MTLPrimitiveTypeTriangle) {
      for (size_t i = 0; i + 2 < r.count; i += 3) {
        MTLSetupTriangles(rs, &verts[i], &verts[i + 1], &verts[i + 2], instanceID, d.triangles,
                          d.planes);
      }
    } else {
      for (size_t i = 0; i + 2 < r.count; ++i) {
        bool odd = i & 1;
        MTLSetupTriangles(rs, &verts[odd ? i + 1 : i], &verts[odd ? i : i + 1], &verts[i + 2],
                          instanceID, d.triangles, d.planes);
      }
    }
    recordPrimitives(d, triangles, d.quads.size());
  }
}

// Joins consecutive triangles of one instance that share their planes (the
// same affine varyings and reference point), as the two halves of a quad
// that is not a parallelogram on the target may: their pieces of a row
// that meet are shaded as one span.
void findPairs(PreparedDraw& d, const PassTargets& t) {
  if (t.samples != 1 || d.depthStencil) return;
  const size_t n = static_cast<size_t>(3 * d.varyings);
  std::vector<Primitive>& prims = d.primitives;
  size_t out = 0;
  for (size_t i = 0; i < prims.size(); ++i) {
    Primitive p = prims[i];
    if (p.kind == Primitive::Triangle && i + 1 < prims.size() &&
        prims[i + 1].kind == Primitive::Triangle && prims[i + 1].index == p.index + 1) {
      const MTLSetupTriangle &a = d.triangles[p.index], &b = d.triangles[p.index + 1];
      bool same = a.instance == b.instance && a.front == b.front && a.refX == b.refX &&
                  a.refY == b.refY && a.perspective == b.perspective && a.q == b.q &&
                  a.dqdx == b.dqdx && a.dqdy == b.dqdy &&
                  (n == 0 ||
                   std::memcmp(&d.planes[a.planes], &d.planes[b.planes], n * sizeof(float)) == 0);
      if (same) {
        p.kind = Primitive::Pair;
        ++i;
      }
    }
    prims[out++] = p;
  }
  prims.resize(out);
}

// Appends a draw prepared in pieces (by instance chunks) to `d`.
void append(PreparedDraw& d, const PreparedDraw& part) {
  const uint32_t planeBase = static_cast<uint32_t>(d.planes.size());
  const uint32_t triBase = static_cast<uint32_t>(d.triangles.size());
  const uint32_t quadBase = static_cast<uint32_t>(d.quads.size());
  for (MTLSetupTriangle t : part.triangles) {
    t.planes += planeBase;
    d.triangles.push_back(t);
  }
  for (MTLSetupQuad q : part.quads) {
    q.planes += planeBase;
    q.planes2 += planeBase;
    d.quads.push_back(q);
  }
  for (Primitive p : part.primitives) {
    p.index += p.kind == Primitive::Quad ? quadBase : triBase;
    d.primitives.push_back(p);
  }
  d.planes.insert(d.planes.end(), part.planes.begin(), part.planes.end());
}

// The set-up of the last draw that had its pass to itself, kept on this
// thread with everything it was made from: a frame's present repeats one
// draw over the same region of a target of the same size, and only what
// its fragments read changes. The vertex stage and set-up read nothing
// else (the pipeline, the draw's fixed state, its index values, the bytes
// of its vertex buffers, the target's kind), so equal inputs give the same
// primitives.
class KeptSetup {
 public:
  // What a draw's set-up is made from, besides its pipeline.
  struct Inputs {
    double view[6];
    size_t fixed[15];
    size_t length;  // of `bytes`: index values, then each vertex buffer
    uint8_t bytes[512];
  };

  // Fills `in` for draw `r` of `pass`; false when it is not kept (a vertex
  // texture, large buffers, a pipeline the pass does not hold).
  static bool inputsOf(const MTLRenderPassRecord& pass, const MTLDrawRecord& r, const VertexStage& vs,
                       const PassTargets& t, const PreparedDraw& d, Inputs& in) {
    if (pass.draws.size() != 1 || pass.state.pipeline.get() != r.pipeline.get()) return false;
    const MTLViewport& v = r.viewport;
    const double view[6] = {v.originX, v.originY, v.width, v.height, v.znear, v.zfar};
    const size_t fixed[15] = {r.scissor.x,
                              r.scissor.y,
                              r.scissor.width,
                              r.scissor.height,
                              r.start,
                              r.count,
                              r.instances,
                              r.baseInstance,
                              static_cast<size_t>(r.cull),
                              static_cast<size_t>(r.winding),
                              static_cast<size_t>(r.type),
                              static_cast<size_t>(t.samples),
                              static_cast<size_t>(d.varyings),
                              static_cast<size_t>(r.indexType),
                              size_t{d.depthStencil} | size_t{MTLQuadFastPath()} << 1 |
                                  size_t{d.quadFragment != nullptr} << 2 | size_t{d.quadSplits} << 3};
    std::memcpy(in.view, view, sizeof view);
    std::memcpy(in.fixed, fixed, sizeof fixed);
    in.length = 0;
    if (r.indexBuffer) {
      const size_t size = r.indexType == MTLIndexTypeUInt16 ? 2 : 4;
      if (!append(in, r.indexBuffer->gpuData() + r.indexOffset, r.count * size)) return false;
    }
    for (int b = 0; b < r.vertex->bufferEnd; ++b) {
      if (!vs.args.buffers[b]) continue;
      const size_t length = vs.args.bufferLengths[b];
      const size_t head[2] = {static_cast<size_t>(b), length};
      if (!append(in, head, sizeof head) || !append(in, vs.args.buffers[b], length)) return false;
    }
    for (int i = 0; i < r.vertex->textureEnd; ++i)
      if (vs.args.textures[i]) return false;
    return true;
  }

  // Gives `d` the kept primitives when they were made from `in`.
  bool give(const MTLDrawRecord& r, const Inputs& in, PreparedDraw& d) const {
    if (pipeline_.get() != r.pipeline.get() || in.length != inputs_.length ||
        std::memcmp(&in, &inputs_, offsetof(Inputs, bytes) + in.length) != 0)
      return false;
    d.triangles = setup_.triangles;
    d.quads = setup_.quads;
    d.planes = setup_.planes;
    d.primitives = setup_.primitives;
    return true;
  }

  void keep(const MTLRenderPassRecord& pass, const Inputs& in, const PreparedDraw& d) {
    pipeline_ = pass.state.pipeline;
    std::memcpy(&inputs_, &in, offsetof(Inputs, bytes) + in.length);
    setup_.triangles = d.triangles;
    setup_.quads = d.quads;
    setup_.planes = d.planes;
    setup_.primitives = d.primitives;
  }

 private:
  static bool append(Inputs& in, const void* p, size_t n) {
    if (n > sizeof in.bytes - in.length) return false;
    std::memcpy(in.bytes + in.length, p, n);
    in.length += n;
    return true;
  }

  // Held, so that no other pipeline takes its address while it is kept.
  std::shared_ptr<MTLRenderPipelineState> pipeline_;
  Inputs inputs_{};
  PreparedDraw setup_;
};

}  // namespace

std::pair<int32_t, int32_t> PreparedDraw::rowsOf(const Primitive& p) const {
  if (p.kind == Primitive::Quad) return {quads[p.index].y0, quads[p.index].y1};
  const MTLSetupTriangle& a = triangles[p.index];
  if (p.kind == Primitive::Triangle) return {a.y0, a.y1};
  const MTLSetupTriangle& b = triangles[p.index + 1];
  return {std::min(a.y0, b.y0), std::max(a.y1, b.y1)};
}

size_t PreparedDraw::areaOf(const Primitive& p) const {
  auto area = [this](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    const int32_t w = std::min(x1, clipX1) - std::max(x0, clipX0);
    return static_cast<size_t>(std::max(0, w)) * static_cast<size_t>(std::max(0, y1 - y0));
  };
  if (p.kind == Primitive::Quad) {
    const MTLSetupQuad& q = quads[p.index];
    return area(q.x0, q.x1, q.y0, q.y1);
  }
  const MTLSetupTriangle& a = triangles[p.index];
  size_t total = area(a.x0, a.x1, a.y0, a.y1);
  if (p.kind == Primitive::Pair) {
    const MTLSetupTriangle& b = triangles[p.index + 1];
    total += area(b.x0, b.x1, b.y0, b.y1);
  }
  return total;
}

void PreparedDraw::reset() {
  // prepareDraw sets the argument table, and prepareStencilOnly the stencil
  // tables a draw reads: only the plain fields go back to their defaults
  // (making a whole new draw would clear and copy those tables every time).
  rec = nullptr;
  fragment = nullptr;
  quadFragment = nullptr;
  quadSplits = false;
  readsDestination = true;
  varyings = 0;
  blender = MTLBlender{};
  writeMask = MTLColorWriteMaskAll;
  needDestination = false;
  depthStencil = false;
  stencilOnly = false;
  triangles.clear();
  quads.clear();
  planes.clear();
  primitives.clear();
}

void prepareDraw(const MTLRenderPassRecord& pass, const MTLDrawRecord& r, const PassTargets& t,
                 PreparedDraw& d) {
  const MTLRenderPipelineDescriptor& pd = r.pipeline->descriptor();
  d.rec = &r;
  d.fragment = &pd.fragmentFunction->fragmentFunction();
  d.readsDestination = pd.fragmentFunction->definition().readsDestination;
  d.varyings = pd.fragmentFunction->definition().varyingCount;
  r.fragment->resolveInto(pass.arena.data(), d.fragmentArgs, d.fragmentHeld);
  IM_ASSERT(pd.rasterSampleCount == static_cast<size_t>(t.samples));
  const auto& ca = pd.colorAttachments[0];
  if (t.color) IM_ASSERT(ca.pixelFormat == t.color->pixelFormat());
  // Made in its place: a copy would read back whole the fields make() has
  // just stored one by one, and wait for those stores.
  static_assert(std::is_trivially_destructible_v<MTLBlender>);
  ::new (static_cast<void*>(&d.blender))
      MTLBlender(MTLBlender::make(ca, t.color && isNormalized(t.color->pixelFormat())));
  d.writeMask = ca.writeMask;
  d.needDestination = d.blender.kind != MTLBlender::Off || d.writeMask != MTLColorWriteMaskAll;
  d.depthStencil = r.depthStencil && (t.depth || t.stencil);
  const bool writesTarget = t.color && t.samples == 1 && !t.depth && !t.stencil;
  d.quadFragment = writesTarget && MTLQuadFastPath() ? r.pipeline->quadFragmentFunction() : nullptr;
  d.quadSplits = d.quadFragment && r.pipeline->quadFragmentSplits();

  // On this stack: chunks of a large draw read it on the workers, and a
  // table kept with the draw ran the parallel stamps a little slower.
  const MTLArguments vertexArgs = r.vertex->resolve(pass.arena.data());
  const VertexStage vs{&r,
                       &pd.vertexFunction->vertexFunction(),
                       r.pipeline->quadVertexFunction(),
                       pd.vertexDescriptor ? &*pd.vertexDescriptor : nullptr,
                       vertexArgs,
                       d.varyings};
  MTLRasterState rs;
  rs.viewport = r.viewport;
  rs.scissor = r.scissor;
  rs.targetWidth = t.width;
  d.clipX0 = static_cast<int32_t>(r.scissor.x);
  d.clipX1 = static_cast<int32_t>(r.scissor.x + r.scissor.width);
  rs.cull = r.cull;
  rs.winding = r.winding;
  rs.varyings = d.varyings;
  MTLPrepareRasterState(rs);

  QuadShape shape;
  const bool quads =
      MTLQuadFastPath() && t.samples == 1 && !d.depthStencil && quadShape(vs, r, &shape);
  auto process = [&](size_t a, size_t b, PreparedDraw& into) {
    if (quads) {
      processQuads(vs, shape, rs, d.quadSplits, a, b, into);
    } else {
      processInstances(vs, rs, a, b, into);
    }
  };
  auto reserve = [&](PreparedDraw& into, size_t instances) {
    if (!quads) return;
    into.quads.reserve(instances);
    into.primitives.reserve(instances);
    into.planes.reserve(instances * 3 * static_cast<size_t>(d.varyings));
  };
  size_t work = r.instances * r.count;
  size_t chunks = work < 2048 || MTLWorkerCount() == 1 ? 1 : std::min<size_t>(r.instances, 64);
  if (chunks <= 1) {
    // Made from the same inputs as a kept set-up: that one, pairs found.
    thread_local KeptSetup kept;
    thread_local KeptSetup::Inputs inputs;
    const bool keeps = KeptSetup::inputsOf(pass, r, vs, t, d, inputs);
    if (keeps && kept.give(r, inputs, d)) return;
    reserve(d, r.instances);
    process(0, r.instances, d);
    findPairs(d, t);
    if (keeps) kept.keep(pass, inputs, d);
    return;
  }
  // The parts keep their memory from draw to draw on this thread (the
  // workers reach them through this reference).
  thread_local std::vector<PreparedDraw> partCache;
  std::vector<PreparedDraw>& parts = partCache;
  if (parts.size() < chunks) parts.resize(chunks);
  MTLParallelFor(chunks, [&](size_t c) {
    const size_t a = r.instances * c / chunks, b = r.instances * (c + 1) / chunks;
    parts[c].reset();
    reserve(parts[c], b - a);
    process(a, b, parts[c]);
  });
  reserve(d, r.instances);
  for (size_t c = 0; c < chunks; ++c) append(d, parts[c]);
  findPairs(d, t);
}

}  // namespace mtl_render
