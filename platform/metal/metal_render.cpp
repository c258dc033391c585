// Execution of a render pass: load actions, vertex processing and triangle
// set-up per draw, then scan conversion in horizontal bands of rows spread
// over the workers (each band runs every draw of the pass in order, so each
// pixel sees its draws in order whatever the worker count), then the
// multisample resolve.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/im_assert.h"
#include "platform/metal/MTLLibrary.h"
#include "platform/metal/metal_blend.h"
#include "platform/metal/metal_internal.h"
#include "platform/metal/metal_raster.h"

namespace {

constexpr int kBandRows = 16;
constexpr int kChunk = kMTLMaxSpan;  // pixels per fragment call at most

bool isNormalized(MTLPixelFormat f) {
  return f != MTLPixelFormatR16Float && f != MTLPixelFormatR32Float &&
         f != MTLPixelFormatRGBA16Float;
}

bool compare(MTLCompareFunction f, float a, float b) {
  switch (f) {
    case MTLCompareFunctionNever:
      return false;
    case MTLCompareFunctionLess:
      return a < b;
    case MTLCompareFunctionEqual:
      return a == b;
    case MTLCompareFunctionLessEqual:
      return a <= b;
    case MTLCompareFunctionGreater:
      return a > b;
    case MTLCompareFunctionNotEqual:
      return a != b;
    case MTLCompareFunctionGreaterEqual:
      return a >= b;
    case MTLCompareFunctionAlways:
      return true;
  }
  return true;
}

uint8_t stencilOp(MTLStencilOperation op, uint8_t v, uint8_t ref) {
  switch (op) {
    case MTLStencilOperationKeep:
      return v;
    case MTLStencilOperationZero:
      return 0;
    case MTLStencilOperationReplace:
      return ref;
    case MTLStencilOperationIncrementClamp:
      return v == 255 ? 255 : v + 1;
    case MTLStencilOperationDecrementClamp:
      return v == 0 ? 0 : v - 1;
    case MTLStencilOperationInvert:
      return static_cast<uint8_t>(~v);
    case MTLStencilOperationIncrementWrap:
      return static_cast<uint8_t>(v + 1);
    case MTLStencilOperationDecrementWrap:
      return static_cast<uint8_t>(v - 1);
  }
  return v;
}

// Everything a band needs to run one draw.
struct PreparedDraw {
  const MTLDrawRecord* rec = nullptr;
  MTLArguments fragmentArgs;
  const MTLFragmentFunction* fragment = nullptr;
  bool readsDestination = true;
  int varyings = 0;
  MTLBlender blender;
  MTLColorWriteMask writeMask = MTLColorWriteMaskAll;
  bool needDestination = false;
  bool depthStencil = false;  // any depth or stencil work
  std::vector<MTLSetupTriangle> triangles;
  std::vector<float> planes;
  // Triangle i with paired[i] set shares its planes (the same affine
  // varyings and reference point) with triangle i + 1 of the same instance,
  // as the two halves of a quad do: their pieces of a row that meet are
  // shaded as one span (set up from triangle i), and triangle i + 1 is not
  // binned on its own.
  std::vector<uint8_t> paired;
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

// Per-worker scratch memory.
struct Scratch {
  float4 color[kChunk];
  float4 src4[kChunk * 4];
  float4 dst[kChunk * 4];
  uint8_t mask[kChunk];
  uint8_t mask4[kChunk * 4];
  uint8_t cover[kChunk];
  float values[kMTLMaxVaryings];
  float ddx[kMTLMaxVaryings], ddy[kMTLMaxVaryings];  // of a perspective pixel
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

// ---- depth and stencil ----
bool depthStencilTest(const PreparedDraw& d, const PassTargets& t, const MTLSetupTriangle& tri,
                      size_t index, float z) {
  const MTLDepthStencilState* ds = d.rec->depthStencil.get();
  if (!ds) return true;
  const MTLDepthStencilDescriptor& desc = ds->descriptor();
  const std::optional<MTLStencilDescriptor>& face =
      tri.front ? desc.frontFaceStencil : desc.backFaceStencil;
  uint8_t* s = (t.stencil && face) ? t.stencil->stencilPlane() + index : nullptr;
  uint8_t ref = static_cast<uint8_t>(tri.front ? d.rec->stencilFront : d.rec->stencilBack);
  bool sPass = true;
  if (s) {
    uint8_t m = static_cast<uint8_t>(face->readMask);
    sPass = compare(face->stencilCompareFunction, static_cast<float>(ref & m),
                    static_cast<float>(*s & m));
  }
  float* zp = t.depth ? t.depth->depthPlane() + index : nullptr;
  bool dPass = sPass && (!zp || compare(desc.depthCompareFunction, z, *zp));
  if (s) {
    MTLStencilOperation op =
        !sPass ? face->stencilFailureOperation
               : (!dPass ? face->depthFailureOperation : face->depthStencilPassOperation);
    uint8_t w = static_cast<uint8_t>(face->writeMask);
    uint8_t nv = stencilOp(op, *s, ref);
    *s = static_cast<uint8_t>((*s & ~w) | (nv & w));
  }
  if (dPass && zp && desc.depthWriteEnabled) *zp = z;
  return dPass;
}

float depthAt(const MTLSetupTriangle& tri, double x, double y) {
  return static_cast<float>(tri.z + tri.dzdx * (x - tri.refX) + tri.dzdy * (y - tri.refY));
}

// Merges a partial write mask: channels outside it keep the destination.
void applyWriteMask(MTLColorWriteMask m, float4* c, const float4* d, int n) {
  float4 keep{(m & MTLColorWriteMaskRed) ? 0.f : 1.f, (m & MTLColorWriteMaskGreen) ? 0.f : 1.f,
              (m & MTLColorWriteMaskBlue) ? 0.f : 1.f, (m & MTLColorWriteMaskAlpha) ? 0.f : 1.f};
  for (int i = 0; i < n; ++i) c[i] = c[i] + (d[i] - c[i]) * keep;
}

void storeMasked(const MTLPixelCodec* codec, size_t bpp, const float4* c, const uint8_t* mask,
                 int n, uint8_t* row, bool all) {
  if (all) {
    codec->storeRow(c, n, row);
    return;
  }
  int i = 0;
  while (i < n) {
    while (i < n && !mask[i]) ++i;
    int j = i;
    while (j < n && mask[j]) ++j;
    if (j > i) codec->storeRow(c + i, j - i, row + i * bpp);
    i = j;
  }
}

// Where a span's destination colours come from.
struct DestinationSource {
  const PassTargets* t;
  uint8_t* row;
  Scratch* s;
};

void loadDestination(const DestinationSource* src, int n, float4* out) {
  const PassTargets& t = *src->t;
  if (t.samples == 1) {
    t.codec->loadRow(src->row, n, out);
    return;
  }
  float4* samples = src->s->dst;
  t.codec->loadRow(src->row, 4 * n, samples);
  for (int i = 0; i < n; ++i) {
    out[i] =
        (samples[4 * i] + samples[4 * i + 1] + samples[4 * i + 2] + samples[4 * i + 3]) * 0.25f;
  }
}

// ---- one span of one triangle ----
// Depth and stencil tests of `count` elements of a span: pixels, or with
// multisampling the 4 samples of each pixel in turn. Clears the mask of the
// elements that fail; returns whether every element still passes.
bool testElements(const PreparedDraw& d, const PassTargets& t, const MTLSetupTriangle& tri, int y,
                  int x, int count, uint8_t* mask, bool all) {
  const int spp = t.samples;
  size_t base = (static_cast<size_t>(y) * t.depthStencilWidth + x) * spp;
  for (int i = 0; i < count; ++i) {
    if (!mask[i]) continue;
    int px = x + i / spp, k = i % spp;
    const int(*pos)[2] = spp == 4 ? kMTLSamplePositions4 : kMTLSamplePositions1;
    float z = depthAt(tri, px + pos[k][0] / 256.0, y + pos[k][1] / 256.0);
    if (!depthStencilTest(d, t, tri, base + i, z)) {
      mask[i] = 0;
      all = false;
    }
  }
  return all;
}

// Fixed-function blending, write mask and store of `count` elements
// (pixels or samples) starting at `row`.
void blendAndStore(const PreparedDraw& d, const PassTargets& t, uint8_t* row, float4* src,
                   const uint8_t* mask, int count, bool all, float4* dst) {
  // Without blending there is nothing to clamp before the store, which
  // clamps normalized formats itself.
  bool loaded = false;
  if (d.needDestination) {
    t.codec->loadRow(row, count, dst);  // the fragment may have overwritten its copy
    loaded = true;
    d.blender.apply(src, dst, count);
    if (d.writeMask != MTLColorWriteMaskAll) applyWriteMask(d.writeMask, src, dst, count);
  }
  if (!all && t.samples == 4) {
    // Partly covered multisample runs alternate at every edge pixel: store
    // the whole run with the uncovered samples' own values (every format
    // loads and stores its values unchanged).
    if (!loaded) t.codec->loadRow(row, count, dst);
    for (int i = 0; i < count; ++i) src[i] = mask[i] ? src[i] : dst[i];
    all = true;
  }
  storeMasked(t.codec, t.bpp, src, mask, count, row, all);
}

// A one-pixel span of a perspective triangle: the varyings at the pixel
// centre (planes of v / w over the plane of 1 / w) and their exact
// derivatives there, d(v) = (d(v / w) - v d(1 / w)) / (1 / w).
void perspectiveDivide(MTLFragmentSpan& span, const PreparedDraw& d, const MTLSetupTriangle& tri,
                       double cx, double cy, Scratch& s) {
  const int nv = d.varyings;
  const float* planes = d.planes.data() + tri.planes;
  const double q = tri.q + tri.dqdx * cx + tri.dqdy * cy;
  for (int k = 0; k < nv; ++k) {
    const double v = (planes[k] + static_cast<double>(planes[nv + k]) * cx +
                      static_cast<double>(planes[2 * nv + k]) * cy) /
                     q;
    s.values[k] = static_cast<float>(v);
    s.ddx[k] = static_cast<float>((planes[nv + k] - v * tri.dqdx) / q);
    s.ddy[k] = static_cast<float>((planes[2 * nv + k] - v * tri.dqdy) / q);
  }
  span.ddx = s.ddx;
  span.ddy = s.ddy;
}

void setUpSpan(MTLFragmentSpan& span, const PreparedDraw& d, const MTLSetupTriangle& tri, int y,
               int x, int n, Scratch& s) {
  const int nv = d.varyings;
  const float* planes = d.planes.data() + tri.planes;
  double cx = x + 0.5 - tri.refX, cy = y + 0.5 - tri.refY;
  for (int k = 0; k < nv; ++k) {
    s.values[k] = static_cast<float>(planes[k] + static_cast<double>(planes[nv + k]) * cx +
                                     static_cast<double>(planes[2 * nv + k]) * cy);
  }
  std::memset(s.mask, 1, static_cast<size_t>(n));
  span.x = x;
  span.y = y;
  span.count = n;
  span.varyings = s.values;
  span.ddx = planes + nv;
  span.ddy = planes + 2 * nv;
  if (tri.perspective) perspectiveDivide(span, d, tri, cx, cy, s);
  span.color = s.color;
  span.mask = s.mask;
  span.frontFacing = tri.front;
  span.instanceID = tri.instance;
  span.args = &d.fragmentArgs;
}

// `cover`: with multisampling, the covered samples of each pixel (bit k).
void shadeSpan(const PreparedDraw& d, const PassTargets& t, const MTLSetupTriangle& tri, int y,
               int x, int n, const uint8_t* cover) {
  Scratch& s = scratch();
  const bool msaa = t.samples == 4;
  const bool hasColor = t.color && d.writeMask != MTLColorWriteMaskNone;
  uint8_t* row = hasColor ? t.color->levelData(t.level) + y * t.color->levelBytesPerRow(t.level) +
                                static_cast<size_t>(x) * t.samples * t.bpp
                          : nullptr;
  DestinationSource source{&t, row, &s};
  MTLFragmentSpan span;
  setUpSpan(span, d, tri, y, x, n, s);
  if (hasColor && d.readsDestination) loadDestination(&source, n, s.color);
  if (hasColor && !msaa && !d.depthStencil && !d.needDestination) {
    span.target = row;
    span.targetFormat = t.color->pixelFormat();
  }
  span.loadDestinationFn = [](MTLFragmentSpan* sp, const void* ctx) {
    const auto* src = static_cast<const DestinationSource*>(ctx);
    IM_ASSERT(src->row != nullptr);
    loadDestination(src, sp->count, sp->color);
  };
  span.loadDestinationContext = &source;
  (*d.fragment)(span);
  if (span.wroteTarget) {
    IM_ASSERT(span.target != nullptr);
    return;
  }
  bool all = !span.anyDiscarded;
  if (!msaa) {
    if (d.depthStencil) all = testElements(d, t, tri, y, x, n, s.mask, all);
    if (hasColor) blendAndStore(d, t, row, s.color, s.mask, n, all, s.dst);
    return;
  }
  // Multisampled: the fragment colour goes to every covered sample.
  static const uint32_t kSampleBytes[16] = {0x00000000, 0x00000001, 0x00000100, 0x00000101,
                                            0x00010000, 0x00010001, 0x00010100, 0x00010101,
                                            0x01000000, 0x01000001, 0x01000100, 0x01000101,
                                            0x01010000, 0x01010001, 0x01010100, 0x01010101};
  uint8_t coverAll = 15;
  for (int i = 0; i < n; ++i) {
    uint32_t bytes = s.mask[i] ? kSampleBytes[cover[i] & 15] : 0;
    std::memcpy(&s.mask4[4 * i], &bytes, 4);
    coverAll &= cover[i];
    float4 c = s.color[i];
    s.src4[4 * i] = c;
    s.src4[4 * i + 1] = c;
    s.src4[4 * i + 2] = c;
    s.src4[4 * i + 3] = c;
  }
  if (coverAll != 15) all = false;
  if (d.depthStencil) all = testElements(d, t, tri, y, x, 4 * n, s.mask4, all);
  if (hasColor) blendAndStore(d, t, row, s.src4, s.mask4, 4 * n, all, s.dst);
}

// Pixels [x, x + n) of row y: one span, or with perspective (varyings not
// affine along the row) one span per pixel.
void shadeRun(const PreparedDraw& d, const PassTargets& t, const MTLSetupTriangle& tri, int y,
              int x, int n, const uint8_t* cover) {
  if (!tri.perspective) return shadeSpan(d, t, tri, y, x, n, cover);
  for (int i = 0; i < n; ++i) shadeSpan(d, t, tri, y, x + i, 1, cover ? cover + i : nullptr);
}

// One row of a pair of triangles with the same planes: one span where
// their pieces meet.
void rasterPairRow(const PreparedDraw& d, const PassTargets& t, const MTLSetupTriangle& a,
                   const MTLSetupTriangle& b, int y) {
  int xs[2] = {0, 0}, xe[2] = {0, 0};
  const MTLSetupTriangle* tri[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    if (y >= tri[i]->y0 && y < tri[i]->y1) MTLRowSpan(*tri[i], y, 128, 128, &xs[i], &xe[i]);
  }
  bool hasA = xs[0] < xe[0], hasB = xs[1] < xe[1];
  if (hasA && hasB && (xe[0] == xs[1] || xe[1] == xs[0])) {
    xs[0] = std::min(xs[0], xs[1]);
    xe[0] = std::max(xe[0], xe[1]);
    hasB = false;
  }
  for (int i = 0; i < 2; ++i) {
    if (i == 1 && !hasB) break;
    for (int x = xs[i]; x < xe[i]; x += kChunk) {
      shadeRun(d, t, *tri[i], y, x, std::min(kChunk, xe[i] - x), nullptr);
    }
  }
}

// Marks the pairs of triangles rasterPairRow may shade together.
void findPairs(PreparedDraw& d, const PassTargets& t) {
  d.paired.assign(d.triangles.size(), 0);
  if (t.samples != 1 || d.depthStencil) return;
  const size_t n = static_cast<size_t>(3 * d.varyings);
  for (size_t i = 0; i + 1 < d.triangles.size(); ++i) {
    const MTLSetupTriangle &a = d.triangles[i], &b = d.triangles[i + 1];
    if (a.instance != b.instance || a.front != b.front || a.refX != b.refX || a.refY != b.refY)
      continue;
    if (a.perspective != b.perspective || a.q != b.q || a.dqdx != b.dqdx || a.dqdy != b.dqdy)
      continue;
    if (n && std::memcmp(&d.planes[a.planes], &d.planes[b.planes], n * sizeof(float)) != 0)
      continue;
    d.paired[i] = 1;
    ++i;
  }
}

// One row of one triangle.
void rasterRow(const PreparedDraw& d, const PassTargets& t, const MTLSetupTriangle& tri, int y) {
  Scratch& s = scratch();
  if (t.samples == 1) {
    int xs, xe;
    MTLRowSpan(tri, y, 128, 128, &xs, &xe);
    for (int x = xs; x < xe; x += kChunk) {
      shadeRun(d, t, tri, y, x, std::min(kChunk, xe - x), nullptr);
    }
    return;
  }
  int xs[4], xe[4], lo = INT32_MAX, hi = INT32_MIN;
  for (int k = 0; k < 4; ++k) {
    MTLRowSpan(tri, y, kMTLSamplePositions4[k][0], kMTLSamplePositions4[k][1], &xs[k], &xe[k]);
    if (xs[k] < xe[k]) {
      lo = std::min(lo, xs[k]);
      hi = std::max(hi, xe[k]);
    }
  }
  for (int x = lo; x < hi; x += kChunk) {
    int n = std::min(kChunk, hi - x);
    std::memset(s.cover, 0, static_cast<size_t>(n));
    for (int k = 0; k < 4; ++k) {
      int a = std::max(xs[k], x) - x, b = std::min(xe[k], x + n) - x;
      for (int i = a; i < b; ++i) s.cover[i] |= static_cast<uint8_t>(1 << k);
    }
    // Pixels with no covered sample run the fragment too (masked out on
    // store); spans are split only by the chunk size.
    shadeRun(d, t, tri, y, x, n, s.cover);
  }
}

// ---- vertex stage ----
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
  const MTLVertexDescriptor* layout;
  MTLArguments args;
  int outputs;  // varyings the vertex function writes

  uint32_t indexAt(size_t i) const {
    if (!rec->indexBuffer) return static_cast<uint32_t>(rec->start + i);
    const uint8_t* p = rec->indexBuffer->gpuData() + rec->indexOffset;
    if (rec->indexType == MTLIndexTypeUInt16) {
      uint16_t v;
      std::memcpy(&v, p + 2 * i, 2);
      return v;
    }
    uint32_t v;
    std::memcpy(&v, p + 4 * i, 4);
    return v;
  }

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
    MTLVertexOut o;
    o.position = float4{0, 0, 0, 1};
    (*fn)(in, o);
    out.position = o.position;
    std::memcpy(out.varyings, o.varyings, sizeof(float) * static_cast<size_t>(outputs));
  }
};

void processInstances(const VertexStage& vs, const MTLRasterState& rs, size_t firstInstance,
                      size_t lastInstance, std::vector<MTLSetupTriangle>& tris,
                      std::vector<float>& planes) {
  const MTLDrawRecord& r = *vs.rec;
  std::vector<MTLClipVertex> verts(r.count);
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
    if (r.type == MTLPrimitiveTypeTriangle) {
      for (size_t i = 0; i + 2 < r.count; i += 3) {
        MTLSetupTriangles(rs, &verts[i], &verts[i + 1], &verts[i + 2], instanceID, tris, planes);
      }
    } else {
      for (size_t i = 0; i + 2 < r.count; ++i) {
        bool odd = i & 1;
        MTLSetupTriangles(rs, &verts[odd ? i + 1 : i], &verts[odd ? i : i + 1], &verts[i + 2],
                          instanceID, tris, planes);
      }
    }
  }
}

void prepareDraw(const MTLRenderPassRecord& pass, const MTLDrawRecord& r, const PassTargets& t,
                 PreparedDraw& d) {
  const MTLRenderPipelineDescriptor& pd = r.pipeline->descriptor();
  d.rec = &r;
  d.fragment = &pd.fragmentFunction->fragmentFunction();
  d.readsDestination = pd.fragmentFunction->definition().readsDestination;
  d.varyings = pd.fragmentFunction->definition().varyingCount;
  d.fragmentArgs = r.fragment->resolve(pass.arena.data());
  IM_ASSERT(pd.rasterSampleCount == static_cast<size_t>(t.samples));
  const auto& ca = pd.colorAttachments[0];
  if (t.color) IM_ASSERT(ca.pixelFormat == t.color->pixelFormat());
  d.blender = MTLBlender::make(ca, t.color && isNormalized(t.color->pixelFormat()));
  d.writeMask = ca.writeMask;
  d.needDestination = d.blender.kind != MTLBlender::Off || d.writeMask != MTLColorWriteMaskAll;
  d.depthStencil = r.depthStencil && (t.depth || t.stencil);

  VertexStage vs;
  vs.rec = &r;
  vs.fn = &pd.vertexFunction->vertexFunction();
  vs.layout = pd.vertexDescriptor ? &*pd.vertexDescriptor : nullptr;
  vs.args = r.vertex->resolve(pass.arena.data());
  vs.outputs = pd.vertexFunction->definition().varyingCount;
  MTLRasterState rs;
  rs.viewport = r.viewport;
  rs.scissor = r.scissor;
  rs.cull = r.cull;
  rs.winding = r.winding;
  rs.varyings = d.varyings;
  MTLPrepareRasterState(rs);

  size_t work = r.instances * r.count;
  size_t chunks = work < 2048 ? 1 : std::min<size_t>(r.instances, 64);
  if (chunks <= 1) {
    processInstances(vs, rs, 0, r.instances, d.triangles, d.planes);
    findPairs(d, t);
    return;
  }
  std::vector<std::vector<MTLSetupTriangle>> tris(chunks);
  std::vector<std::vector<float>> planes(chunks);
  MTLParallelFor(chunks, [&](size_t c) {
    size_t a = r.instances * c / chunks, b = r.instances * (c + 1) / chunks;
    processInstances(vs, rs, a, b, tris[c], planes[c]);
  });
  for (size_t c = 0; c < chunks; ++c) {
    uint32_t base = static_cast<uint32_t>(d.planes.size());
    for (MTLSetupTriangle& t2 : tris[c]) {
      t2.planes += base;
      d.triangles.push_back(t2);
    }
    d.planes.insert(d.planes.end(), planes[c].begin(), planes[c].end());
  }
  findPairs(d, t);
}

// ---- load and store actions ----
void clearColor(const PassTargets& t, const MTLClearColor& c) {
  uint8_t px[8];
  t.codec->store(float4{static_cast<float>(c.red), static_cast<float>(c.green),
                        static_cast<float>(c.blue), static_cast<float>(c.alpha)},
                 px);
  size_t rowLen = static_cast<size_t>(t.width) * t.samples * t.bpp;
  std::vector<uint8_t> pattern(rowLen);
  for (size_t i = 0; i < rowLen; i += t.bpp) std::memcpy(&pattern[i], px, t.bpp);
  size_t bands = (t.height + kBandRows - 1) / kBandRows;
  MTLParallelFor(bands, [&](size_t b) {
    for (int y = static_cast<int>(b) * kBandRows;
         y < std::min(t.height, (static_cast<int>(b) + 1) * kBandRows); ++y) {
      std::memcpy(t.color->levelData(t.level) + y * t.color->levelBytesPerRow(t.level),
                  pattern.data(), rowLen);
    }
  });
}

void resolve(const PassTargets& t, MTLTexture* dst, size_t level) {
  size_t bands = (t.height + kBandRows - 1) / kBandRows;
  MTLParallelFor(bands, [&](size_t b) {
    std::vector<float4> in(static_cast<size_t>(t.width) * 4), out(t.width);
    for (int y = static_cast<int>(b) * kBandRows;
         y < std::min(t.height, (static_cast<int>(b) + 1) * kBandRows); ++y) {
      t.codec->loadRow(t.color->levelData(0) + y * t.color->levelBytesPerRow(0), t.width * 4,
                       in.data());
      for (int x = 0; x < t.width; ++x) {
        out[x] = (in[4 * x] + in[4 * x + 1] + in[4 * x + 2] + in[4 * x + 3]) * 0.25f;
      }
      t.codec->storeRow(out.data(), t.width,
                        dst->levelData(level) + y * dst->levelBytesPerRow(level));
    }
  });
}

// Rows [first, second) covered by triangle ti of a draw, together with
// its partner when it heads a pair.
std::pair<int32_t, int32_t> rowsOf(const PreparedDraw& d, size_t ti) {
  const MTLSetupTriangle& a = d.triangles[ti];
  if (!d.paired[ti]) return {a.y0, a.y1};
  const MTLSetupTriangle& b = d.triangles[ti + 1];
  return {std::min(a.y0, b.y0), std::max(a.y1, b.y1)};
}

// Per band of rows: (draw, triangle) in draw order; a pair is binned once,
// under its first triangle.
using Bins = std::vector<std::vector<std::pair<uint32_t, uint32_t>>>;

Bins binTriangles(const std::vector<PreparedDraw>& draws, size_t bandCount) {
  Bins bins(bandCount);
  for (size_t di = 0; di < draws.size(); ++di) {
    const PreparedDraw& d = draws[di];
    for (size_t ti = 0; ti < d.triangles.size(); ti += d.paired[ti] ? 2 : 1) {
      auto [y0, y1] = rowsOf(d, ti);
      for (int b = y0 / kBandRows; b <= (y1 - 1) / kBandRows; ++b) {
        bins[b].emplace_back(static_cast<uint32_t>(di), static_cast<uint32_t>(ti));
      }
    }
  }
  return bins;
}

// Rows [y0, y1) of one band, row by row, each row running the band's
// triangles in order: memory streams along whole rows, and each pixel
// still sees its draws in order. A compact copy of the band's row ranges
// keeps the per-row scan in L1.
void rasterBand(const std::vector<PreparedDraw>& draws, const PassTargets& t,
                const std::vector<std::pair<uint32_t, uint32_t>>& bin, int y0, int y1) {
  struct Entry {
    int32_t y0, y1;
    const PreparedDraw* draw;
    const MTLSetupTriangle* tri;
    const MTLSetupTriangle* pair;  // the second triangle of a pair, or null
  };
  std::vector<Entry> entries;
  entries.reserve(bin.size());
  for (const auto& [di, ti] : bin) {
    const PreparedDraw& d = draws[di];
    auto [ty0, ty1] = rowsOf(d, ti);
    const MTLSetupTriangle* pair = d.paired[ti] ? &d.triangles[ti + 1] : nullptr;
    entries.push_back({std::max(ty0, y0), std::min(ty1, y1), &d, &d.triangles[ti], pair});
  }
  for (int y = y0; y < y1; ++y) {
    for (const Entry& e : entries) {
      if (y < e.y0 || y >= e.y1) continue;
      if (e.pair) {
        rasterPairRow(*e.draw, t, *e.tri, *e.pair, y);
      } else {
        rasterRow(*e.draw, t, *e.tri, y);
      }
    }
  }
}

}  // namespace

void MTLExecuteRenderPass(MTLRenderPassRecord& pass) {
  const MTLRenderPassDescriptor& desc = pass.desc;
  const auto& ca = desc.colorAttachments[0];
  PassTargets t;
  t.width = static_cast<int>(pass.width);
  t.height = static_cast<int>(pass.height);
  t.samples = static_cast<int>(pass.samples);
  if (ca.texture) {
    t.color = ca.texture.get();
    t.level = ca.level;
    t.codec = t.color->codec();
    t.bpp = t.color->bytesPerPixel();
  }
  MTLTexture* depthTex = desc.depthAttachment.texture.get();
  MTLTexture* stencilTex = desc.stencilAttachment.texture.get();
  if (depthTex && depthTex->depthPlane()) t.depth = depthTex;
  if (stencilTex && stencilTex->stencilPlane()) t.stencil = stencilTex;
  if (t.depth || t.stencil) t.depthStencilWidth = static_cast<int>((t.depth ? t.depth : t.stencil)->width());

  if (t.color && ca.loadAction == MTLLoadActionClear) clearColor(t, ca.clearColor);
  if (t.depth && desc.depthAttachment.loadAction == MTLLoadActionClear) {
    std::fill_n(t.depth->depthPlane(), static_cast<size_t>(t.depthStencilWidth) * t.height * t.samples,
                static_cast<float>(desc.depthAttachment.clearDepth));
  }
  if (t.stencil && desc.stencilAttachment.loadAction == MTLLoadActionClear) {
    std::memset(t.stencil->stencilPlane(),
                static_cast<int>(desc.stencilAttachment.clearStencil & 0xFF),
                static_cast<size_t>(t.depthStencilWidth) * t.height * t.samples);
  }

  std::vector<PreparedDraw> draws(pass.draws.size());
  for (size_t i = 0; i < pass.draws.size(); ++i) prepareDraw(pass, pass.draws[i], t, draws[i]);

  size_t bandCount = (t.height + kBandRows - 1) / kBandRows;
  Bins bins = binTriangles(draws, bandCount);
  MTLParallelFor(bandCount, [&](size_t b) {
    int y0 = static_cast<int>(b) * kBandRows;
    rasterBand(draws, t, bins[b], y0, std::min(t.height, y0 + kBandRows));
  });

  if (t.color && ca.storeAction == MTLStoreActionMultisampleResolve && ca.resolveTexture) {
    resolve(t, ca.resolveTexture.get(), ca.resolveLevel);
  }
}
