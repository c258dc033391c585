#pragma once
// Textures: 2-D images in one of the pixel formats, with an optional mip
// chain, or 2-D multisample images with 4 samples per pixel. Their memory is
// their own or a buffer's (with the buffer's row stride).
//
// CPU transfers (replaceRegion, getBytes) act at once, unordered with queued
// GPU work. Shader-side access (read, write, sample) works in float4
// (r, g, b, a): sRGB formats decode to linear on read and encode on write,
// one-channel formats read as (r, 0, 0, 1).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/metal/metal_sample_r8.h"
#include "platform/metal/metal_simd.h"
#include "platform/metal/metal_types.h"

class MTLBuffer;
class MTLSamplerState;

struct MTLTextureDescriptor {
  MTLTextureType textureType = MTLTextureType2D;
  MTLPixelFormat pixelFormat = MTLPixelFormatRGBA8Unorm;
  size_t width = 1;
  size_t height = 1;
  size_t depth = 1;
  size_t mipmapLevelCount = 1;
  size_t sampleCount = 1;  // 1, or 4 with MTLTextureType2DMultisample
  MTLStorageMode storageMode = MTLStorageModeShared;
  MTLTextureUsage usage = MTLTextureUsageShaderRead;

  // 2-D descriptor; `mipmapped` gives the full chain down to 1 x 1.
  static MTLTextureDescriptor texture2DDescriptorWithPixelFormat(MTLPixelFormat format,
                                                                 size_t width, size_t height,
                                                                 bool mipmapped);
};

// Converters between one format's pixels and float4 colours (r, g, b, a).
struct MTLPixelCodec {
  float4 (*load)(const uint8_t* p);
  void (*store)(float4 c, uint8_t* p);
  void (*loadRow)(const uint8_t* p, int n, float4* out);
  void (*storeRow)(const float4* in, int n, uint8_t* p);
};
// Codec of a colour format; nullptr for Invalid and depth/stencil formats.
const MTLPixelCodec* MTLPixelCodecFor(MTLPixelFormat format);

class MTLTexture {
 public:
  // Use MTLDevice::newTextureWithDescriptor or MTLBuffer::newTextureWithDescriptor.
  // `desc` must be valid (see MTLTextureDescriptorIsValid).
  explicit MTLTexture(const MTLTextureDescriptor& desc);
  MTLTexture(const MTLTextureDescriptor& desc, std::shared_ptr<MTLBuffer> buffer, size_t offset,
             size_t bytesPerRow);
  ~MTLTexture();
  MTLTexture(const MTLTexture&) = delete;
  MTLTexture& operator=(const MTLTexture&) = delete;

  size_t width() const { return desc_.width; }
  size_t height() const { return desc_.height; }
  size_t depth() const { return desc_.depth; }
  MTLPixelFormat pixelFormat() const { return desc_.pixelFormat; }
  MTLTextureType textureType() const { return desc_.textureType; }
  size_t sampleCount() const { return desc_.sampleCount; }
  size_t mipmapLevelCount() const { return desc_.mipmapLevelCount; }
  MTLTextureUsage usage() const { return desc_.usage; }
  MTLStorageMode storageMode() const { return desc_.storageMode; }
  const std::string& label() const { return label_; }
  void setLabel(std::string label) { label_ = std::move(label); }
  // The buffer this texture lives in, or nullptr.
  const std::shared_ptr<MTLBuffer>& buffer() const { return buffer_; }
  size_t bufferOffset() const { return bufferOffset_; }
  size_t bufferBytesPerRow() const { return buffer_ ? rowBytes_[0] : 0; }

  // CPU transfers of whole pixels; a region outside the level stops the
  // program. Multisample and depth/stencil textures cannot be transferred.
  void replaceRegion(MTLRegion region, size_t level, size_t slice, const void* bytes,
                     size_t bytesPerRow, size_t bytesPerImage);
  void replaceRegion(MTLRegion region, size_t level, const void* bytes, size_t bytesPerRow);
  void getBytes(void* bytes, size_t bytesPerRow, size_t bytesPerImage, MTLRegion region,
                size_t level, size_t slice) const;
  void getBytes(void* bytes, size_t bytesPerRow, MTLRegion region, size_t level) const;

  // ---- shader-side access ----
  size_t levelWidth(size_t level) const;
  size_t levelHeight(size_t level) const;
  // Pixel (x, y) of a level; no bounds check beyond a debug assertion.
  float4 read(uint32_t x, uint32_t y, uint32_t level = 0) const;
  void write(float4 color, uint32_t x, uint32_t y, uint32_t level = 0);
  // Sample `sample` (0..3) of a multisample texture.
  float4 readSample(uint32_t x, uint32_t y, uint32_t sample) const;
  // Filtered sample at a coordinate (normalised or in texels, as the
  // sampler says) at a level of detail (0 = base level).
  float4 sample(const MTLSamplerState& sampler, float2 coord, float lod = 0.0f) const;
  // Samples n points along an affine span: point k is coord + k * ddx.
  // The level of detail comes from the derivatives ddx and ddy (per pixel
  // right and down), once for the whole span. Aligned nearest and linear
  // spans take a row-copy path; results equal those of sample().
  void sampleSpan(const MTLSamplerState& sampler, float2 coord, float2 ddx, float2 ddy, int n,
                  float4* out) const;
  // Points k0..k1-1 of that n-point span, each with the value sampleSpan
  // gives it (into out[k0..k1)): a part of a span shaded on its own equals
  // the same part of the whole span.
  void sampleSpanPart(const MTLSamplerState& sampler, float2 coord, float2 ddx, float2 ddy, int n,
                      int k0, int k1, float4* out) const;
  // The bytes that storing sampleSpanPart's values for points k0..k1-1 in a
  // target of this texture's format writes (point k0's at `bytes`), worked
  // out straight from the texels: for linear spans along a texel row inside
  // a BGRA8Unorm or RGBA8Unorm texture. False (nothing written) elsewhere.
  bool sampleSpanPartBytes(const MTLSamplerState& sampler, float2 coord, float2 ddx, float2 ddy, int n,
                           int k0, int k1, uint8_t* bytes) const;
  // The texels sampleSpan would copy for this span when it maps one texel
  // to each pixel along a row (nearest, or linear at texel centres, base
  // level, inside the texture): a pointer to the first texel's bytes, else
  // nullptr.
  const uint8_t* alignedTexelRow(const MTLSamplerState& sampler, float2 coord, float2 ddx,
                                 float2 ddy, int n) const;
  // alignedTexelRow in two steps, for spans that differ only in their
  // second coordinate (the rows of a quad): what does not depend on it,
  // once; then row(v) gives alignedTexelRow's answer for (u, v).
  struct TexelRows {
    const uint8_t* base = nullptr;  // texel (x0, 0); null: no row maps
    size_t stride = 0;
    float scale = 1;        // coordinate to texels
    bool centres = false;   // only at texel centres (linear filtering)
    int height = 0;
    const uint8_t* row(float coordV) const {
      if (!base) return nullptr;
      const float v = coordV * scale;
      // Off the centres: v - 0.5 not a whole number (beyond the int range
      // it counts as off, and no row lies there anyway).
      if (centres && static_cast<float>(mtl_floor_int(v - 0.5f)) != v - 0.5f) return nullptr;
      const int y0 = mtl_floor_int(v);
      if (y0 < 0 || y0 >= height) return nullptr;
      return base + static_cast<size_t>(y0) * stride;
    }
  };
  TexelRows alignedTexelRows(const MTLSamplerState& sampler, float u, float2 ddx, float2 ddy,
                             int n) const;
  // alignedTexelRow for the rows of one quad (one sampler and one pair of
  // derivatives): the test of the columns is kept for each span of a row
  // (by its place in the row) and made again only where a span starts at
  // another u or has another length, so the rows of a rectangle each test
  // and look up their own texel row alone. Same answers.
  class AlignedRows {
   public:
    AlignedRows(const MTLTexture& texture, const MTLSamplerState& sampler, float2 ddx, float2 ddy)
        : texture_(texture), sampler_(sampler), ddx_(ddx), ddy_(ddy) {}
    const uint8_t* row(float2 coord, int n);

   private:
    static constexpr int kSpans = 16;  // spans of a row kept (the rest share the last)
    struct Columns {
      float u;
      int n;
      TexelRows rows;
    };
    const MTLTexture& texture_;
    const MTLSamplerState& sampler_;
    float2 ddx_, ddy_;
    Columns columns_[kSpans];  // those in `known_` are set
    uint32_t known_ = 0;
    bool inRow_ = false;
    float v_ = 0;  // of the row the spans are counted in
    int next_ = 0;
  };
  // Level 0 of an R8 texture for the span samplers.
  MTLR8Texels r8Texels() const;
  // Level of detail the span sampler uses for those derivatives.
  float lodForDerivatives(const MTLSamplerState& sampler, float2 ddx, float2 ddy) const;

  // ---- raw memory, for the executor and for fast shader paths ----
  // Level data: rows of levelWidth * samples * bytesPerPixel, rowBytes apart.
  uint8_t* levelData(size_t level) const { return levels_[level]; }
  size_t levelBytesPerRow(size_t level) const { return rowBytes_[level]; }
  size_t bytesPerPixel() const { return bpp_; }
  const MTLPixelCodec* codec() const { return codec_; }
  // Depth (float) and stencil (uint8) planes of depth/stencil formats, one
  // value per sample, rows of width * samples; nullptr when absent.
  float* depthPlane() const { return depth_.empty() ? nullptr : const_cast<float*>(depth_.data()); }
  uint8_t* stencilPlane() const {
    return stencil_.empty() ? nullptr : const_cast<uint8_t*>(stencil_.data());
  }

 private:
  float4 fetch(int x, int y, size_t level, MTLSamplerAddressMode s, MTLSamplerAddressMode t,
               bool* border) const;
  float4 sampleLevel(const MTLSamplerState& sampler, float2 coord, size_t level, bool linear) const;
  // Whether the footprints of points k0 and k1-1 of a span lie inside the
  // base level (those of the points between them then do too).
  bool interiorEnds(const MTLSamplerState& sampler, float2 coord, float2 ddx, int k0, int k1,
                    bool linear) const;
  // Samples points k0..k1-1 of a span when all their footprints lie inside
  // the base level; false (nothing written) otherwise.
  bool sampleInterior(const MTLSamplerState& sampler, float2 coord, float2 ddx, int k0, int k1,
                      bool linear, float4* out) const;
  // Linear samples of points k0..k1-1 of a span when both axes clamp to
  // the edge.
  bool sampleClampedLinear(const MTLSamplerState& sampler, float2 coord, float2 ddx, int k0, int k1,
                           float4* out) const;
  // The points [*k0, *k1) of an n-point span that are likely interior for
  // linear filtering (an estimate that sampleInterior() confirms); false
  // when there are too few to be worth a run of their own.
  bool interiorEstimate(const MTLSamplerState& sampler, float2 coord, float2 ddx, int n, int* k0,
                        int* k1) const;
  void checkRegion(const MTLRegion& region, size_t level, size_t slice) const;

  MTLTextureDescriptor desc_;
  std::string label_;
  std::shared_ptr<MTLBuffer> buffer_;
  size_t bufferOffset_ = 0;
  size_t bpp_ = 0;
  const MTLPixelCodec* codec_ = nullptr;
  uint8_t* storage_ = nullptr;  // own memory (null when over a buffer)
  std::vector<uint8_t*> levels_;
  std::vector<size_t> rowBytes_;
  std::vector<float> depth_;
  std::vector<uint8_t> stencil_;
};

// The red channel of what sampleSpan gives, one float per point, for an R8
// texture sampled linearly at the base level with both axes clamped to the
// edge (stamp nibs): prepared once for many spans with the same
// derivatives.
class MTLRedSpanSampler {
 public:
  // False when sampleSpan would sample otherwise for these derivatives
  // (another format, address mode, filter or level): then use sampleSpan.
  bool prepare(const MTLTexture& texture, const MTLSamplerState& sampler, float2 ddx, float2 ddy);
  // Points k0 .. k1 - 1 of the span from coord into out[0 .. k1 - k0 - 1].
  void sample(float2 coord, int k0, int k1, float* out) const;
  // The same for `rows` spans from (u, v[r]) along texel rows (the
  // derivative ddx has no vertical part): row r's points go to
  // out + r * outStride.
  void sampleRows(float u, const float* v, int rows, int k0, int k1, float* out,
                  size_t outStride) const;

 private:
  bool near(float2 coord) const;

  const MTLTexture* texture_ = nullptr;
  const MTLSamplerState* sampler_ = nullptr;
  float2 ddx_{}, ddy_{};
  MTLR8Texels texels_{};
  float sx_ = 1, sy_ = 1;
};

// Whether a descriptor describes a texture this GPU can make.
bool MTLTextureDescriptorIsValid(const MTLTextureDescriptor& desc);
