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
