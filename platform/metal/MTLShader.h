#pragma once
// The calling convention of shader functions. Shaders are C++ functions
// registered by name (see MTLLibrary.h); a draw calls
//  - the vertex function once per vertex (per instance), which writes a
//    clip-space position and up to kMTLMaxVaryings float varyings;
//  - the fragment function once per horizontal span of covered pixels of
//    one triangle, with the varyings at the first pixel and their constant
//    steps per pixel (varyings are affine on the target when the triangle's
//    vertices share one clip w; with perspective, differing w, they are
//    interpolated perspective-correct and each span is one pixel, its steps
//    the exact derivatives there), and with the
//    destination colour of every pixel of the span preloaded in `color`
//    (linear for sRGB targets). The function writes its result into `color`.
//  - a kernel once per threadgroup; it loops over the group's threads itself.
// Bound resources arrive in an MTLArguments table per stage.
#include <cstdint>
#include <functional>

#include "platform/metal/metal_simd.h"
#include "platform/metal/metal_types.h"

class MTLTexture;
class MTLSamplerState;

constexpr int kMTLMaxBufferBindings = 31;
constexpr int kMTLMaxTextureBindings = 31;
constexpr int kMTLMaxSamplerBindings = 16;
constexpr int kMTLMaxVaryings = 32;
constexpr int kMTLMaxVertexAttributes = 31;
// Longest span a fragment function receives (size stack arrays with it).
constexpr int kMTLMaxSpan = 256;

// The resources bound to one stage when a draw or dispatch runs. Buffer
// pointers already include the bound offset; inline bytes appear as buffers.
struct MTLArguments {
  const uint8_t* buffers[kMTLMaxBufferBindings] = {};
  size_t bufferLengths[kMTLMaxBufferBindings] = {};  // bytes from the offset on
  MTLTexture* textures[kMTLMaxTextureBindings] = {};
  const MTLSamplerState* samplers[kMTLMaxSamplerBindings] = {};

  template <class T>
  const T* buffer(int index) const {
    return reinterpret_cast<const T*>(buffers[index]);
  }
  // Kernels may write bound buffers.
  template <class T>
  T* mutableBuffer(int index) const {
    return reinterpret_cast<T*>(const_cast<uint8_t*>(buffers[index]));
  }
  MTLTexture* texture(int index) const { return textures[index]; }
  const MTLSamplerState* sampler(int index) const { return samplers[index]; }
};

// ---- vertex functions ----
struct MTLVertexIn {
  uint32_t vertexID;    // the index value for indexed draws
  uint32_t instanceID;  // 0-based instance of the draw
  const MTLArguments* args;
  // With a vertex descriptor: attribute i as float4 (missing components are
  // 0, 0, 0, 1); nullptr without one.
  const float4* attributes;
};
struct MTLVertexOut {
  float4 position;  // clip space: x, y in -w..w (y up), z in 0..w, w
  float varyings[kMTLMaxVaryings];
};
using MTLVertexFunction = std::function<void(const MTLVertexIn&, MTLVertexOut&)>;

// ---- fragment functions ----
struct MTLFragmentSpan {
  int x = 0, y = 0;                 // first pixel of the span (target pixels, y down)
  int count = 0;                    // pixels in the span, >= 1
  const float* varyings = nullptr;  // values at the centre of pixel (x, y)
  const float* ddx = nullptr;       // change per pixel to the right
  const float* ddy = nullptr;       // change per pixel downwards
  float4* color = nullptr;          // in: destination colours, out: fragment colours
  uint8_t* mask = nullptr;          // 1 = write the pixel; cleared by discard()
  bool anyDiscarded = false;
  bool frontFacing = true;
  uint32_t instanceID = 0;
  const MTLArguments* args = nullptr;

  // Direct access for fast paths: the target's bytes at pixel (x, y) when
  // the pass lets a shader write them itself (single-sampled colour target,
  // blending off, full write mask, no depth/stencil test); nullptr
  // otherwise. A shader that stores its result there sets wroteTarget, and
  // the span's colours are then ignored.
  uint8_t* target = nullptr;
  MTLPixelFormat targetFormat = MTLPixelFormatInvalid;
  bool wroteTarget = false;
  // Fills `color` with the destination (linear for sRGB, the average of the
  // samples for multisample targets): for functions registered with
  // readsDestination = false that need it only on some paths.
  void loadDestination() { loadDestinationFn(this, loadDestinationContext); }
  void (*loadDestinationFn)(MTLFragmentSpan*, const void*) = nullptr;
  const void* loadDestinationContext = nullptr;

  float varying(int v, int k) const { return varyings[v] + ddx[v] * static_cast<float>(k); }
  float2 varying2(int v, int k) const { return float2{varying(v, k), varying(v + 1, k)}; }
  float4 varying4(int v, int k) const {
    return float4{varying(v, k), varying(v + 1, k), varying(v + 2, k), varying(v + 3, k)};
  }
  // Drops pixel k of the span: nothing is written there.
  void discard(int k) {
    mask[k] = 0;
    anyDiscarded = true;
  }
  // Samples texture `texture` with sampler `sampler` at the 2-D coordinate
  // held in varyings uv, uv+1, for every pixel of the span, into out.
  void sample(int texture, int sampler, int uv, float4* out) const;
};
using MTLFragmentFunction = std::function<void(MTLFragmentSpan&)>;

// ---- quad forms ----
// Instanced quads (two triangles sharing a diagonal whose corners form a
// parallelogram on the target, all at one clip w) are rasterised as one
// primitive: the varyings follow one affine mapping (that of the quad's
// first triangle), and the covered pixels are those of the two triangles.
// A vertex function may come with a quad form that shades the four corners
// of an instance at once (vertex IDs 0..3, the values the vertex function
// writes for them); a fragment function may come with a quad form for one
// target format that shades every row of a quad within a band of rows
// itself, writing the target directly. A fragment quad form must leave
// exactly the bytes the span function would (spans start at xs[row] and
// are at most kMTLMaxSpan long; varyingsAt gives their first pixel's
// varyings).
struct MTLFragmentQuad {
  int y0 = 0, y1 = 0;             // rows [y0, y1)
  const int32_t* xs = nullptr;    // row y covers pixels [xs[y - y0], xe[y - y0]) (none when
  const int32_t* xe = nullptr;    //   xs >= xe); spans start at xs
  bool box = false;               // every row covers the same pixels
  int clipX0 = 0, clipX1 = 0;     // shade only pixels in [clipX0, clipX1) of those
  const float* planes = nullptr;  // varying v: value at (refX, refY), ddx, ddy (see ddx())
  int varyingCount = 0;
  double refX = 0, refY = 0;
  uint8_t* target = nullptr;  // bytes of pixel (0, 0)
  size_t targetBytesPerRow = 0;
  MTLPixelFormat targetFormat = MTLPixelFormatInvalid;
  bool frontFacing = true;
  uint32_t instanceID = 0;
  const MTLArguments* args = nullptr;

  // A split quad (only for fragment functions that take them): row y's
  // pixels from xm[y - y0] on take planes2 (reference point refX2, refY2)
  // instead, and their spans start at xm. Null xm: one set of planes.
  const int32_t* xm = nullptr;
  const float* planes2 = nullptr;
  double refX2 = 0, refY2 = 0;

  const float* ddx() const { return planes + varyingCount; }
  const float* ddy() const { return planes + 2 * varyingCount; }
  // The varyings a span that starts at pixel (x, y) receives.
  void varyingsAt(int x, int y, float* out) const { varyingsOf(planes, refX, refY, x, y, out); }
  // Varying v alone of those (the same value).
  float varyingAt(int v, int x, int y) const {
    return planeAt(planes, varyingCount, v, x + 0.5 - refX, y + 0.5 - refY);
  }
  // Varying v down the column of pixel x: at(y) is varyingAt(v, x, y), the
  // part every row shares worked out once by the same operations in the
  // same order. Row loops that store floats would otherwise read the
  // planes again at every row.
  struct Column {
    double along, down, refY;
    float at(int y) const { return static_cast<float>(along + down * (y + 0.5 - refY)); }
  };
  Column columnAt(int v, int x) const {
    return {alongRow(planes, varyingCount, v, x + 0.5 - refX), planes[2 * varyingCount + v], refY};
  }
  uint8_t* targetRow(int y) const { return target + static_cast<size_t>(y) * targetBytesPerRow; }
  // The spans of row y inside the clip: fn(x, k0, k1, varyings) for the
  // span that starts at pixel x with `varyings` there, of which pixels
  // x + k0 .. x + k1 - 1 are to be shaded.
  template <class Fn>
  void forEachSpan(int y, Fn&& fn) const {
    spansOf(planes, refX, refY, y, xs[y - y0], xe[y - y0],
            [&](int x, int k0, int k1, const float* v, const float*) { fn(x, k0, k1, v); });
  }
  // The first two of a span's varyings (a texture coordinate) as a pair.
  // forEachSpan has just stored them a float at a time: one load of both
  // could not be served from those stores and would wait until they reach
  // the cache, so each is loaded alone.
  static float2 pairOf(const float* v) {
    float a = v[0], b = v[1];
#if defined(__x86_64__)
    asm("" : "+x"(a), "+x"(b));
#endif
    return float2{a, b};
  }
  // The same for both parts of a split quad's row (one part otherwise):
  // fn(x, k0, k1, varyings, ddx), with the x steps of the span's planes.
  template <class Fn>
  void forEachPartSpan(int y, Fn&& fn) const {
    const int a = xs[y - y0], b = xe[y - y0];
    if (!xm) return spansOf(planes, refX, refY, y, a, b, fn);
    const int m = xm[y - y0];
    spansOf(planes, refX, refY, y, a, m, fn);
    spansOf(planes2, refX2, refY2, y, m, b, fn);
  }

 private:
  // Varying v of n from planes p, (cx, cy) from the reference point.
  static float planeAt(const float* p, int n, int v, double cx, double cy) {
    return static_cast<float>(alongRow(p, n, v, cx) + static_cast<double>(p[2 * n + v]) * cy);
  }
  // The part of that the rows of one column share.
  static double alongRow(const float* p, int n, int v, double cx) {
    return p[v] + static_cast<double>(p[n + v]) * cx;
  }
  void varyingsOf(const float* p, double rx, double ry, int x, int y, float* out) const {
    const double cx = x + 0.5 - rx, cy = y + 0.5 - ry;
    const int n = varyingCount;
    for (int v = 0; v < n; ++v) out[v] = planeAt(p, n, v, cx, cy);
  }
  // Pixels [a, b) of row y, from planes p: spans from a on.
  template <class Fn>
  void spansOf(const float* p, double rx, double ry, int y, int a, int b, Fn&& fn) const {
    float values[kMTLMaxVaryings];
    for (int x = a; x < b; x += kMTLMaxSpan) {
      const int lo = x > clipX0 ? x : clipX0;
      const int end = b - x > kMTLMaxSpan ? x + kMTLMaxSpan : b;
      const int hi = end < clipX1 ? end : clipX1;
      if (lo >= hi) continue;
      varyingsOf(p, rx, ry, x, y, values);
      fn(x, lo - x, hi - x, static_cast<const float*>(values), p + varyingCount);
    }
  }
};
// Plain function pointers: called once per quad, no closure.
using MTLQuadVertexFunction = void (*)(const MTLVertexIn& in, MTLVertexOut* corners);
using MTLQuadFragmentFunction = void (*)(const MTLFragmentQuad& quad);

// ---- kernels ----
struct MTLThreadgroup {
  MTLSize position;  // threadgroup_position_in_grid
  MTLSize threadsPerThreadgroup;
  MTLSize threadgroupsPerGrid;
  const MTLArguments* args;

  // Calls fn(x, y, z) for every thread of the group, x fastest; the ids are
  // the threads' positions in the grid.
  template <class F>
  void forEachThread(F&& fn) const {
    for (size_t z = 0; z < threadsPerThreadgroup.depth; ++z)
      for (size_t y = 0; y < threadsPerThreadgroup.height; ++y)
        for (size_t x = 0; x < threadsPerThreadgroup.width; ++x)
          fn(static_cast<uint32_t>(position.width * threadsPerThreadgroup.width + x),
             static_cast<uint32_t>(position.height * threadsPerThreadgroup.height + y),
             static_cast<uint32_t>(position.depth * threadsPerThreadgroup.depth + z));
  }
};
using MTLKernelFunction = std::function<void(const MTLThreadgroup&)>;
