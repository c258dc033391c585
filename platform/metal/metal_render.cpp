// Execution of a render pass: load actions, vertex processing and set-up
// per draw (metal_render_draws.cpp), then scan conversion in horizontal
// bands of rows spread over the workers (each band runs every draw of the
// pass in order, so each pixel sees its draws in order whatever the worker
// count), then the multisample resolve.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/im_assert.h"
#include "platform/metal/MTLLibrary.h"
#include "platform/metal/metal_render_internal.h"

namespace mtl_render {
namespace {

constexpr int kBandRows = 16;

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

// The stencil tables of a draw with a stencil target and no depth target.
void prepareStencilOnly(PreparedDraw& d, const PassTargets& t) {
  d.stencilOnly = d.depthStencil && t.stencil && !t.depth;
  if (!d.stencilOnly) return;
  const MTLDepthStencilDescriptor& desc = d.rec->depthStencil->descriptor();
  for (int front = 0; front < 2; ++front) {
    const std::optional<MTLStencilDescriptor>& face =
        front ? desc.frontFaceStencil : desc.backFaceStencil;
    const uint8_t ref = static_cast<uint8_t>(front ? d.rec->stencilFront : d.rec->stencilBack);
    for (int v = 0; v < 256; ++v) {
      uint8_t next = static_cast<uint8_t>(v);
      bool pass = true;
      if (face) {
        const uint8_t m = static_cast<uint8_t>(face->readMask);
        pass = compare(face->stencilCompareFunction, static_cast<float>(ref & m),
                       static_cast<float>(v & m));
        const MTLStencilOperation op =
            pass ? face->depthStencilPassOperation : face->stencilFailureOperation;
        const uint8_t w = static_cast<uint8_t>(face->writeMask);
        next = static_cast<uint8_t>((v & ~w) | (stencilOp(op, next, ref) & w));
      }
      d.stencilNext[front][v] = next;
      d.stencilPass[front][v] = pass;
    }
  }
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
  if (d.stencilOnly) {
    const uint8_t* next = d.stencilNext[tri.front];
    const uint8_t* pass = d.stencilPass[tri.front];
    uint8_t* s = t.stencil->stencilPlane() + base;
    for (int i = 0; i < count; ++i) {
      if (!mask[i]) continue;
      const uint8_t v = s[i];
      s[i] = next[v];
      if (!pass[v]) {
        mask[i] = 0;
        all = false;
      }
    }
    return all;
  }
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

void setUpSpan(MTLFragmentSpan& span, const PreparedDraw& d, const SpanPlanes& p, int y, int x,
               int n, Scratch& s) {
  const int nv = d.varyings;
  const float* planes = p.planes;
  double cx = x + 0.5 - p.refX, cy = y + 0.5 - p.refY;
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
  if (p.triangle && p.triangle->perspective) perspectiveDivide(span, d, *p.triangle, cx, cy, s);
  span.color = s.color;
  span.mask = s.mask;
  span.frontFacing = p.front;
  span.instanceID = p.instance;
  span.args = &d.fragmentArgs;
}

}  // namespace

// `cover`: with multisampling, the covered samples of each pixel (bit k).
// Pixels beside the scissor's columns are masked out, the span still set
// up from x: those kept take the values they take without a scissor.
void shadeSpan(const PreparedDraw& d, const PassTargets& t, const SpanPlanes& p, int y, int x,
               int n, const uint8_t* cover) {
  const int lo = std::max(x, d.clipX0), hi = std::min(x + n, d.clipX1);
  if (lo >= hi) return;
  const bool clipped = lo > x || hi < x + n;
  Scratch& s = scratch();
  const bool msaa = t.samples == 4;
  const bool hasColor = t.color && d.writeMask != MTLColorWriteMaskNone;
  uint8_t* row = hasColor ? t.color->levelData(t.level) + y * t.color->levelBytesPerRow(t.level) +
                                static_cast<size_t>(x) * t.samples * t.bpp
                          : nullptr;
  DestinationSource source{&t, row, &s};
  MTLFragmentSpan span;
  setUpSpan(span, d, p, y, x, n, s);
  if (clipped) {
    std::memset(s.mask, 0, static_cast<size_t>(lo - x));
    std::memset(s.mask + (hi - x), 0, static_cast<size_t>(x + n - hi));
  }
  if (hasColor && d.readsDestination) loadDestination(&source, n, s.color);
  if (hasColor && !msaa && !d.depthStencil && !d.needDestination && !clipped) {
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
  bool all = !span.anyDiscarded && !clipped;
  if (!msaa) {
    if (d.depthStencil) all = testElements(d, t, *p.triangle, y, x, n, s.mask, all);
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
  if (d.depthStencil) all = testElements(d, t, *p.triangle, y, x, 4 * n, s.mask4, all);
  if (hasColor) blendAndStore(d, t, row, s.src4, s.mask4, 4 * n, all, s.dst);
}

namespace {

// Pixels [x, x + n) of row y: one span, or with perspective (varyings not
// affine along the row) one span per pixel.
void shadeRun(const PreparedDraw& d, const PassTargets& t, const MTLSetupTriangle& tri, int y,
              int x, int n, const uint8_t* cover) {
  const SpanPlanes p = SpanPlanes::of(d, tri);
  if (!tri.perspective) return shadeSpan(d, t, p, y, x, n, cover);
  for (int i = 0; i < n; ++i) shadeSpan(d, t, p, y, x + i, 1, cover ? cover + i : nullptr);
}

// One row of a pair of triangles with the same planes, their spans `xs`,
// `xe`: one span where their pieces meet.
void rasterPairRow(const PreparedDraw& d, const PassTargets& t, const MTLSetupTriangle& a,
                   const MTLSetupTriangle& b, int y, int* xs, int* xe) {
  const MTLSetupTriangle* tri[2] = {&a, &b};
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

// One row of one triangle, its span [xs, xe) (for each of the four
// samples with multisampling).
void rasterRow(const PreparedDraw& d, const PassTargets& t, const MTLSetupTriangle& tri, int y,
               const int* xs, const int* xe) {
  Scratch& s = scratch();
  if (t.samples == 1) {
    for (int x = xs[0]; x < xe[0]; x += kChunk) {
      shadeRun(d, t, tri, y, x, std::min(kChunk, xe[0] - x), nullptr);
    }
    return;
  }
  int lo = INT32_MAX, hi = INT32_MIN;
  for (int k = 0; k < 4; ++k) {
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
  // A row copy costs about a pixel's shading per 16 bytes.
  MTLParallelForWork(bands, rowLen * t.height / 16, [&](size_t b) {
    for (int y = static_cast<int>(b) * kBandRows;
         y < std::min(t.height, (static_cast<int>(b) + 1) * kBandRows); ++y) {
      std::memcpy(t.color->levelData(t.level) + y * t.color->levelBytesPerRow(t.level),
                  pattern.data(), rowLen);
    }
  });
}

void resolve(const PassTargets& t, MTLTexture* dst, size_t level) {
  size_t bands = (t.height + kBandRows - 1) / kBandRows;
  const size_t work = static_cast<size_t>(t.width) * t.height * t.samples;
  MTLParallelForWork(bands, work, [&](size_t b) {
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

// Per band of rows, the (draw, primitive) pairs that reach it in draw
// order: band b's are entries[start[b]] .. entries[start[b + 1] - 1].
struct Bins {
  struct Entry {
    uint32_t draw, primitive;
  };
  std::vector<uint32_t> start;
  std::vector<Entry> entries;
  std::vector<uint32_t> used;  // bands with entries, in order
  std::vector<uint32_t> fill;  // while binning
  // start[] is zero outside [nonZeroFrom, nonZeroTo) between passes.
  size_t nonZeroFrom = 0, nonZeroTo = 0;
};

// A primitive's share of a pass's work (see passWork).
size_t primitiveWork(const PreparedDraw& d, const Primitive& p) { return d.areaOf(p) + 64; }

// A pass's work in pixels, about: the area of the primitives' bounds, and
// a little for each primitive's set-up; `quads` tells whether every
// primitive is a quad.
size_t passWork(const PreparedDraw* draws, size_t drawCount, bool* quads) {
  size_t work = 0;
  *quads = true;
  for (size_t di = 0; di < drawCount; ++di) {
    for (const Primitive& p : draws[di].primitives) {
      *quads = *quads && p.kind == Primitive::Quad;
      work += primitiveWork(draws[di], p);
    }
  }
  return work;
}

// Bins the primitives. Only the bands from the first to the last reached are summed and reset
// (a frame's few small draws on a large target reach a few of its bands):
// start[b] and start[b + 1] hold for the bands in `used` alone.
void binPrimitives(const PreparedDraw* draws, size_t drawCount, size_t bandCount, Bins& bins) {
  bins.used.clear();
  std::fill(bins.start.begin() + static_cast<ptrdiff_t>(bins.nonZeroFrom),
            bins.start.begin() + static_cast<ptrdiff_t>(bins.nonZeroTo), 0u);
  if (bins.start.size() < bandCount + 1) bins.start.resize(bandCount + 1);
  auto bands = [&](const PreparedDraw& d, const Primitive& p) {
    auto [y0, y1] = d.rowsOf(p);
    return std::pair<int, int>{y0 / kBandRows, (y1 - 1) / kBandRows};
  };
  int lo = INT32_MAX, hi = -1;
  for (size_t di = 0; di < drawCount; ++di) {
    const PreparedDraw& d = draws[di];
    for (const Primitive& p : d.primitives) {
      auto [b0, b1] = bands(d, p);
      for (int b = b0; b <= b1; ++b) ++bins.start[b + 1];
      if (b0 <= b1) lo = std::min(lo, b0), hi = std::max(hi, b1);
    }
  }
  bins.nonZeroFrom = bins.nonZeroTo = 0;
  if (hi < lo) return;
  for (int b = lo; b <= hi; ++b) {
    if (bins.start[b + 1]) bins.used.push_back(static_cast<uint32_t>(b));
    bins.start[b + 1] += bins.start[b];
  }
  bins.nonZeroFrom = static_cast<size_t>(lo) + 1;
  bins.nonZeroTo = static_cast<size_t>(hi) + 2;
  bins.entries.resize(bins.start[hi + 1]);
  if (bins.fill.size() < bandCount) bins.fill.resize(bandCount);
  std::copy(bins.start.begin() + lo, bins.start.begin() + hi + 1, bins.fill.begin() + lo);
  for (size_t di = 0; di < drawCount; ++di) {
    const PreparedDraw& d = draws[di];
    for (size_t pi = 0; pi < d.primitives.size(); ++pi) {
      auto [b0, b1] = bands(d, d.primitives[pi]);
      for (int b = b0; b <= b1; ++b) {
        bins.entries[bins.fill[b]++] = {static_cast<uint32_t>(di), static_cast<uint32_t>(pi)};
      }
    }
  }
}

// One band entry: its rows within the band, and where its row steppers
// start (one per triangle and sample).
struct BandEntry {
  int32_t y0, y1;
  const PreparedDraw* draw;
  const Primitive* primitive;
  uint32_t steppers;
};

// Steppers an entry needs: the pair's two triangles, or a triangle's samples.
uint32_t steppersOf(const Primitive& p, const PassTargets& t) {
  return p.kind == Primitive::Pair ? 2u : static_cast<uint32_t>(t.samples);
}

// Row y of a band entry, its steppers `st` started at its first row.
inline void rasterEntryRow(const PassTargets& t, const BandEntry& e, int y, MTLRowStepper* st) {
  const int(*pos)[2] = t.samples == 4 ? kMTLSamplePositions4 : kMTLSamplePositions1;
  const PreparedDraw& d = *e.draw;
  const MTLSetupTriangle& tri = d.triangles[e.primitive->index];
  int xs[4], xe[4];
  if (e.primitive->kind == Primitive::Pair) {
    const MTLSetupTriangle& other = d.triangles[e.primitive->index + 1];
    const MTLSetupTriangle* pair[2] = {&tri, &other};
    for (int k = 0; k < 2; ++k) {
      if (y == e.y0) MTLRowStepperBegin(st[k], *pair[k], y, pos[0][0], pos[0][1]);
      st[k].next(&xs[k], &xe[k]);
      if (y < pair[k]->y0 || y >= pair[k]->y1) xs[k] = xe[k] = 0;
    }
    rasterPairRow(d, t, tri, other, y, xs, xe);
    return;
  }
  for (int k = 0; k < t.samples; ++k) {
    if (y == e.y0) MTLRowStepperBegin(st[k], tri, y, pos[k][0], pos[k][1]);
    st[k].next(&xs[k], &xe[k]);
  }
  rasterRow(d, t, tri, y, xs, xe);
}

// Triangles row by row, each row running them in order: memory streams
// along whole rows, and each pixel still sees its draws in order.
void rasterRows(const PassTargets& t, const BandEntry* entries, size_t n, int y0, int y1,
                MTLRowStepper* steppers) {
  for (int y = y0; y < y1; ++y) {
    for (size_t i = 0; i < n; ++i) {
      const BandEntry& e = entries[i];
      if (y < e.y0 || y >= e.y1) continue;
      rasterEntryRow(t, e, y, steppers + e.steppers);
    }
  }
}

// Whether a triangle's rows are all short (no horizontal chord longer
// than kNarrow pixels): twice its area over its height, in 1/256 pixel.
constexpr int64_t kNarrow = 64;
bool narrow(const MTLSetupTriangle& t) {
  const int64_t cross = t.A[0] * t.B[1] - t.A[1] * t.B[0];
  const int64_t height = std::max({std::abs(t.A[0]), std::abs(t.A[1]), std::abs(t.A[2])});
  return std::abs(cross) <= kNarrow * kMTLSubpixel * height;
}

bool narrow(const PreparedDraw& d, const Primitive& p) {
  return narrow(d.triangles[p.index]) &&
         (p.kind != Primitive::Pair || narrow(d.triangles[p.index + 1]));
}

// All rows of one band entry.
void rasterEntryRows(const PassTargets& t, const BandEntry& e) {
  if (e.primitive->kind == Primitive::Triangle && t.samples == 1) {
    const PreparedDraw& d = *e.draw;
    const MTLSetupTriangle& tri = d.triangles[e.primitive->index];
    MTLRowStepper rows;
    MTLRowStepperBegin(rows, tri, e.y0, kMTLSubpixel / 2, kMTLSubpixel / 2);
    for (int y = e.y0; y < e.y1; ++y) {
      int xs, xe;
      rows.next(&xs, &xe);
      for (int x = xs; x < xe; x += kChunk) shadeRun(d, t, tri, y, x, std::min(kChunk, xe - x), nullptr);
    }
    return;
  }
  MTLRowStepper st[4];
  for (int y = e.y0; y < e.y1; ++y) rasterEntryRow(t, e, y, st);
}

// Rows [y0, y1) of one band. Runs of triangles go row by row (rasterRows);
// a quad, or a triangle whose rows are short, has its rows of the band
// done at once between them, so each pixel sees its draws in order. A
// compact copy of the band's row ranges keeps the per-row scan in L1.
void rasterBand(const PreparedDraw* draws, const PassTargets& t, const Bins& bins, size_t band,
                int y0, int y1) {
  thread_local std::vector<BandEntry> entries;
  thread_local std::vector<MTLRowStepper> steppers;
  entries.clear();
  uint32_t stepperCount = 0;
  auto flush = [&] {
    if (steppers.size() < stepperCount) steppers.resize(stepperCount);
    rasterRows(t, entries.data(), entries.size(), y0, y1, steppers.data());
    entries.clear();
    stepperCount = 0;
  };
  for (uint32_t i = bins.start[band]; i < bins.start[band + 1]; ++i) {
    const PreparedDraw& d = draws[bins.entries[i].draw];
    const Primitive& p = d.primitives[bins.entries[i].primitive];
    auto [py0, py1] = d.rowsOf(p);
    const int a = std::max(py0, y0), b = std::min(py1, y1);
    if (p.kind == Primitive::Quad) {
      if (!entries.empty()) flush();
      shadeQuadRows(d, t, d.quads[p.index], a, b);
    } else if (narrow(d, p)) {
      if (!entries.empty()) flush();
      rasterEntryRows(t, BandEntry{a, b, &d, &p, 0});
    } else {
      entries.push_back({a, b, &d, &p, stepperCount});
      stepperCount += steppersOf(p, t);
    }
  }
  if (!entries.empty()) flush();
}

// Whether every primitive of the pass is a quad (`quads`) and the pass,
// `work` pixels and samples (passWork), runs on this thread alone (too
// little work to share, or sharing already ruled out): then each quad may
// be shaded whole, draw after draw (shadeQuadsWhole).
bool quadsInline(bool quads, size_t work) { return quads && MTLParallelForRunsInline(work); }

// The quads of a pass, each shaded whole in draw order: each pixel sees
// its draws in the order the bands would give them (a band runs them in
// draw order too), with one call a quad rather than one per band it
// crosses, and no bins.
void shadeQuadsWhole(const PreparedDraw* draws, size_t drawCount, const PassTargets& t) {
  for (size_t di = 0; di < drawCount; ++di) {
    const PreparedDraw& d = draws[di];
    for (const Primitive& p : d.primitives) {
      const auto [y0, y1] = d.rowsOf(p);
      shadeQuadRows(d, t, d.quads[p.index], std::max(y0, 0), std::min(y1, t.height));
    }
  }
}

}  // namespace

}  // namespace mtl_render

using namespace mtl_render;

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

  // Draws and bins keep their memory from pass to pass on this thread
  // (workers reach them through these references, not their own copies).
  thread_local std::vector<PreparedDraw> drawCache;
  thread_local Bins binCache;
  std::vector<PreparedDraw>& draws = drawCache;
  Bins& bins = binCache;
  if (draws.size() < pass.draws.size()) draws.resize(pass.draws.size());
  for (size_t i = 0; i < pass.draws.size(); ++i) {
    draws[i].reset();
    prepareDraw(pass, pass.draws[i], t, draws[i]);
    prepareStencilOnly(draws[i], t);
  }

  bool quads = false;
  const size_t work = passWork(draws.data(), pass.draws.size(), &quads) * static_cast<size_t>(t.samples);
  if (quadsInline(quads, work)) {
    shadeQuadsWhole(draws.data(), pass.draws.size(), t);
  } else {
    const size_t bandCount = (t.height + kBandRows - 1) / kBandRows;
    binPrimitives(draws.data(), pass.draws.size(), bandCount, bins);
    // One pointer captured: the loop's function fits in std::function's own
    // space, and a pass allocates nothing for it.
    const struct {
      const PreparedDraw* draws;
      const PassTargets& t;
      const Bins& bins;
    } job{draws.data(), t, bins};
    MTLParallelForWork(bins.used.size(), work, [j = &job](size_t i) {
      const size_t b = j->bins.used[i];
      int y0 = static_cast<int>(b) * kBandRows;
      rasterBand(j->draws, j->t, j->bins, b, y0, std::min(j->t.height, y0 + kBandRows));
    });
  }

  if (t.color && ca.storeAction == MTLStoreActionMultisampleResolve && ca.resolveTexture) {
    resolve(t, ca.resolveTexture.get(), ca.resolveLevel);
  }
}
