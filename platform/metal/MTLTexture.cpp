#include "platform/metal/MTLTexture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/im_assert.h"
#include "platform/metal/metal_memory.h"
#include "platform/metal/metal_sample_r8.h"

#include "platform/metal/MTLBuffer.h"
#include "platform/metal/MTLSamplerState.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

MTLTextureDescriptor MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormat format,
                                                                              size_t width,
                                                                              size_t height,
                                                                              bool mipmapped) {
  MTLTextureDescriptor d;
  d.pixelFormat = format;
  d.width = width;
  d.height = height;
  if (mipmapped) {
    size_t side = std::max(width, height), levels = 1;
    while (side > 1) {
      side >>= 1;
      ++levels;
    }
    d.mipmapLevelCount = levels;
  }
  return d;
}

bool MTLTextureDescriptorIsValid(const MTLTextureDescriptor& d) {
  if (d.width == 0 || d.height == 0 || d.width > 16384 || d.height > 16384) return false;
  if (d.depth != 1 || MTLPixelFormatBytesPerPixel(d.pixelFormat) == 0) return false;
  size_t maxLevels = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
                         d.pixelFormat, d.width, d.height, true)
                         .mipmapLevelCount;
  if (d.mipmapLevelCount < 1 || d.mipmapLevelCount > maxLevels) return false;
  if (d.textureType == MTLTextureType2DMultisample) {
    return d.sampleCount == 4 && d.mipmapLevelCount == 1;
  }
  return d.textureType == MTLTextureType2D && d.sampleCount == 1;
}

namespace {
constexpr size_t kSlack = 64;  // vector loads may read a few bytes past the last texel
}  // namespace

MTLTexture::MTLTexture(const MTLTextureDescriptor& desc) : desc_(desc) {
  IM_ASSERT(MTLTextureDescriptorIsValid(desc));
  bpp_ = MTLPixelFormatBytesPerPixel(desc.pixelFormat);
  codec_ = MTLPixelCodecFor(desc.pixelFormat);
  size_t samples = desc.sampleCount;
  if (MTLPixelFormatIsDepthStencil(desc.pixelFormat)) {
    size_t n = desc.width * desc.height * samples;
    stencil_.assign(n, 0);
    if (desc.pixelFormat == MTLPixelFormatDepth32Float_Stencil8) depth_.assign(n, 1.0f);
    levels_.push_back(nullptr);
    rowBytes_.push_back(desc.width * samples);
    return;
  }
  size_t total = 0;
  std::vector<size_t> offsets;
  for (size_t l = 0; l < desc.mipmapLevelCount; ++l) {
    size_t row = (levelWidth(l) * samples * bpp_ + 15) & ~size_t{15};
    offsets.push_back(total);
    rowBytes_.push_back(row);
    total += (row * levelHeight(l) + 63) & ~size_t{63};
  }
  total += kSlack;
  storage_ = MTLAllocateZeroed(total);
  for (size_t o : offsets) levels_.push_back(storage_ + o);
}

MTLTexture::MTLTexture(const MTLTextureDescriptor& desc, std::shared_ptr<MTLBuffer> buffer,
                       size_t offset, size_t bytesPerRow)
    : desc_(desc), buffer_(std::move(buffer)), bufferOffset_(offset) {
  IM_ASSERT(MTLTextureDescriptorIsValid(desc) && desc.mipmapLevelCount == 1 &&
            desc.sampleCount == 1 && !MTLPixelFormatIsDepthStencil(desc.pixelFormat));
  bpp_ = MTLPixelFormatBytesPerPixel(desc.pixelFormat);
  codec_ = MTLPixelCodecFor(desc.pixelFormat);
  IM_ASSERT(bytesPerRow >= desc.width * bpp_);
  IM_ASSERT(offset + bytesPerRow * (desc.height - 1) + desc.width * bpp_ <= buffer_->length());
  levels_.push_back(buffer_->gpuData() + offset);
  rowBytes_.push_back(bytesPerRow);
}

MTLTexture::~MTLTexture() {
  if (!storage_) return;
  // The size the constructor allocated: the last level's place and bytes.
  const size_t last = levels_.size() - 1;
  const size_t lastBytes = (rowBytes_[last] * levelHeight(last) + 63) & ~size_t{63};
  MTLFreeZeroed(storage_, static_cast<size_t>(levels_[last] - storage_) + lastBytes + kSlack);
}

size_t MTLTexture::levelWidth(size_t level) const {
  return std::max<size_t>(1, desc_.width >> level);
}
size_t MTLTexture::levelHeight(size_t level) const {
  return std::max<size_t>(1, desc_.height >> level);
}

void MTLTexture::checkRegion(const MTLRegion& r, size_t level, size_t slice) const {
  IM_ASSERT(level < desc_.mipmapLevelCount && slice == 0);
  IM_ASSERT(desc_.sampleCount == 1 && codec_ != nullptr);
  IM_ASSERT(r.origin.z == 0 && r.size.depth <= 1);
  IM_ASSERT(r.origin.x + r.size.width <= levelWidth(level) &&
            r.origin.y + r.size.height <= levelHeight(level));
}

void MTLTexture::replaceRegion(MTLRegion region, size_t level, size_t slice, const void* bytes,
                               size_t bytesPerRow, size_t /*bytesPerImage*/) {
  checkRegion(region, level, slice);
  size_t rowLen = region.size.width * bpp_;
  IM_ASSERT(bytesPerRow >= rowLen);
  const uint8_t* src = static_cast<const uint8_t*>(bytes);
  for (size_t y = 0; y < region.size.height; ++y) {
    uint8_t* dst =
        levels_[level] + (region.origin.y + y) * rowBytes_[level] + region.origin.x * bpp_;
    std::memmove(dst, src + y * bytesPerRow, rowLen);
  }
}

void MTLTexture::replaceRegion(MTLRegion region, size_t level, const void* bytes,
                               size_t bytesPerRow) {
  replaceRegion(region, level, 0, bytes, bytesPerRow, 0);
}

void MTLTexture::getBytes(void* bytes, size_t bytesPerRow, size_t /*bytesPerImage*/,
                          MTLRegion region, size_t level, size_t slice) const {
  checkRegion(region, level, slice);
  size_t rowLen = region.size.width * bpp_;
  IM_ASSERT(bytesPerRow >= rowLen);
  uint8_t* dst = static_cast<uint8_t*>(bytes);
  for (size_t y = 0; y < region.size.height; ++y) {
    const uint8_t* src =
        levels_[level] + (region.origin.y + y) * rowBytes_[level] + region.origin.x * bpp_;
    std::memmove(dst + y * bytesPerRow, src, rowLen);
  }
}

void MTLTexture::getBytes(void* bytes, size_t bytesPerRow, MTLRegion region, size_t level) const {
  getBytes(bytes, bytesPerRow, 0, region, level, 0);
}

float4 MTLTexture::read(uint32_t x, uint32_t y, uint32_t level) const {
  return codec_->load(levels_[level] + y * rowBytes_[level] + x * desc_.sampleCount * bpp_);
}

void MTLTexture::write(float4 color, uint32_t x, uint32_t y, uint32_t level) {
  codec_->store(color, levels_[level] + y * rowBytes_[level] + x * desc_.sampleCount * bpp_);
}

float4 MTLTexture::readSample(uint32_t x, uint32_t y, uint32_t sample) const {
  return codec_->load(levels_[0] + y * rowBytes_[0] + (x * desc_.sampleCount + sample) * bpp_);
}

namespace {

// Maps a texel index along one axis by the address mode; false = outside
// (clamp-to-zero border).
inline bool address(int& i, int n, MTLSamplerAddressMode mode) {
  if (i >= 0 && i < n) return true;
  switch (mode) {
    case MTLSamplerAddressModeRepeat:
      i %= n;
      if (i < 0) i += n;
      return true;
    case MTLSamplerAddressModeClampToZero:
      return false;
    default:
      i = i < 0 ? 0 : n - 1;
      return true;
  }
}

inline int floorInt(float v) { return mtl_floor_int(v); }

}  // namespace

float4 MTLTexture::fetch(int x, int y, size_t level, MTLSamplerAddressMode s,
                         MTLSamplerAddressMode t, bool* border) const {
  int w = static_cast<int>(levelWidth(level)), h = static_cast<int>(levelHeight(level));
  if (!address(x, w, s) || !address(y, h, t)) {
    *border = true;
    // Clamp-to-zero reads the transparent black border colour.
    return float4{0, 0, 0, 0};
  }
  return codec_->load(levels_[level] + y * rowBytes_[level] + x * bpp_);
}

float4 MTLTexture::sampleLevel(const MTLSamplerState& sampler, float2 coord, size_t level,
                               bool linear) const {
  const MTLSamplerDescriptor& d = sampler.descriptor();
  float w = static_cast<float>(levelWidth(level)), h = static_cast<float>(levelHeight(level));
  float u = coord[0], v = coord[1];
  if (d.normalizedCoordinates) {
    u *= w;
    v *= h;
  } else if (level > 0) {
    u = u * w / static_cast<float>(desc_.width);
    v = v * h / static_cast<float>(desc_.height);
  }
  bool border = false;
  if (!linear)
    return fetch(floorInt(u), floorInt(v), level, d.sAddressMode, d.tAddressMode, &border);
  float fu = u - 0.5f, fv = v - 0.5f;
  int x0 = floorInt(fu), y0 = floorInt(fv);
  float ax = fu - static_cast<float>(x0), ay = fv - static_cast<float>(y0);
  float4 c00 = fetch(x0, y0, level, d.sAddressMode, d.tAddressMode, &border);
  float4 c10 = fetch(x0 + 1, y0, level, d.sAddressMode, d.tAddressMode, &border);
  float4 c01 = fetch(x0, y0 + 1, level, d.sAddressMode, d.tAddressMode, &border);
  float4 c11 = fetch(x0 + 1, y0 + 1, level, d.sAddressMode, d.tAddressMode, &border);
  float4 top = c00 + (c10 - c00) * ax;
  float4 bottom = c01 + (c11 - c01) * ax;
  return top + (bottom - top) * ay;
}

float4 MTLTexture::sample(const MTLSamplerState& sampler, float2 coord, float lod) const {
  IM_ASSERT(codec_ != nullptr && desc_.sampleCount == 1);
  const MTLSamplerDescriptor& d = sampler.descriptor();
  bool magnify = lod <= 0.0f;
  bool linear = (magnify ? d.magFilter : d.minFilter) == MTLSamplerMinMagFilterLinear;
  size_t maxLevel = desc_.mipmapLevelCount - 1;
  if (d.mipFilter == MTLSamplerMipFilterNotMipmapped || maxLevel == 0 || magnify) {
    return sampleLevel(sampler, coord, 0, linear);
  }
  float l = std::min(lod, static_cast<float>(maxLevel));
  if (d.mipFilter == MTLSamplerMipFilterNearest) {
    size_t level = static_cast<size_t>(std::floor(l + 0.5f));
    return sampleLevel(sampler, coord, std::min(level, maxLevel), linear);
  }
  size_t l0 = static_cast<size_t>(std::floor(l));
  float t = l - static_cast<float>(l0);
  float4 a = sampleLevel(sampler, coord, l0, linear);
  if (t == 0.0f || l0 >= maxLevel) return a;
  float4 b = sampleLevel(sampler, coord, l0 + 1, linear);
  return a + (b - a) * t;
}

float MTLTexture::lodForDerivatives(const MTLSamplerState& sampler, float2 ddx, float2 ddy) const {
  const MTLSamplerDescriptor& d = sampler.descriptor();
  if (d.mipFilter == MTLSamplerMipFilterNotMipmapped || desc_.mipmapLevelCount == 1) {
    // Only the magnify/minify choice matters.
    if (d.minFilter == d.magFilter) return 0.0f;
  }
  float sx = d.normalizedCoordinates ? static_cast<float>(desc_.width) : 1.0f;
  float sy = d.normalizedCoordinates ? static_cast<float>(desc_.height) : 1.0f;
  float ax = ddx[0] * sx, ay = ddx[1] * sy, bx = ddy[0] * sx, by = ddy[1] * sy;
  float rho = std::max(ax * ax + ay * ay, bx * bx + by * by);
  if (rho <= 1.0f) return rho == 1.0f ? 0.0f : (rho <= 0.0f ? -16.0f : 0.5f * std::log2(rho));
  return 0.5f * std::log2(rho);
}

const uint8_t* MTLTexture::alignedTexelRow(const MTLSamplerState& sampler, float2 coord, float2 ddx,
                                           float2 ddy, int n) const {
  return alignedTexelRows(sampler, coord[0], ddx, ddy, n).row(coord[1]);
}

MTLTexture::TexelRows MTLTexture::alignedTexelRows(const MTLSamplerState& sampler, float coordU,
                                                   float2 ddx, float2 ddy, int n) const {
  TexelRows rows;
  if (codec_ == nullptr || desc_.sampleCount != 1 || ddx[1] != 0.0f) return rows;
  const MTLSamplerDescriptor& d = sampler.descriptor();
  float sx = d.normalizedCoordinates ? static_cast<float>(desc_.width) : 1.0f;
  float sy = d.normalizedCoordinates ? static_cast<float>(desc_.height) : 1.0f;
  // Cheap tests first: one texel per pixel on a power-of-two width. With a
  // power-of-two width every point coord + k * ddx is computed exactly, so
  // aligned ends mean every pixel lands on its own texel.
  if ((desc_.width & (desc_.width - 1)) || ddx[0] * sx != 1.0f) return rows;
  // The level of detail only matters where it picks the filter or a level.
  const bool oneLevel =
      d.mipFilter == MTLSamplerMipFilterNotMipmapped || desc_.mipmapLevelCount == 1;
  bool linear = d.magFilter == MTLSamplerMinMagFilterLinear;
  if (!oneLevel || d.magFilter != d.minFilter) {
    const bool magnify = lodForDerivatives(sampler, ddx, ddy) <= 0.0f;
    linear = (magnify ? d.magFilter : d.minFilter) == MTLSamplerMinMagFilterLinear;
    if (!magnify && !oneLevel) return rows;
  }
  // At texel centres for linear filtering (where the weights vanish).
  float u = coordU * sx;
  if (linear && u - 0.5f != std::floor(u - 0.5f)) return rows;
  int x0 = floorInt(u);
  float uLast = (coordU + static_cast<float>(n - 1) * ddx[0]) * sx;
  if (x0 < 0 || floorInt(uLast) != x0 + n - 1 || x0 + n > static_cast<int>(desc_.width))
    return rows;
  rows.base = levels_[0] + x0 * bpp_;
  rows.stride = rowBytes_[0];
  rows.scale = sy;
  rows.centres = linear;
  rows.height = static_cast<int>(desc_.height);
  return rows;
}

const uint8_t* MTLTexture::AlignedRows::row(float2 coord, int n) {
  // Spans of one row share their v; a span is known by its place in the row.
  if (!inRow_ || coord[1] != v_) {
    inRow_ = true;
    v_ = coord[1];
    next_ = 0;
  }
  const int at = std::min(next_++, kSpans - 1);
  Columns& c = columns_[at];
  // Every column test depends only on u, n and what the quad fixes.
  if (!(known_ >> at & 1u) || coord[0] != c.u || n != c.n) {
    c.rows = texture_.alignedTexelRows(sampler_, coord[0], ddx_, ddy_, n);
    c.u = coord[0];
    c.n = n;
    known_ |= 1u << at;
  }
  return c.rows.row(coord[1]);
}

namespace {

// Bilinear samples along a span whose 2 x 2 footprints all lie inside the
// level: the arithmetic of sampleLevel() without addressing, with the texel
// loader inlined.
template <class Load>
void bilinearInterior(const uint8_t* base, size_t stride, size_t bpp, float2 coord, float2 ddx,
                      float sx, float sy, int k0, int k1, float4* out, Load load) {
  for (int k = k0; k < k1; ++k) {
    float2 c = coord + ddx * static_cast<float>(k);
    float fu = c[0] * sx - 0.5f, fv = c[1] * sy - 0.5f;
    int x0 = floorInt(fu), y0 = floorInt(fv);
    float ax = fu - static_cast<float>(x0), ay = fv - static_cast<float>(y0);
    const uint8_t* p = base + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * bpp;
    float4 c00 = load(p), c10 = load(p + bpp), c01 = load(p + stride), c11 = load(p + stride + bpp);
    float4 top = c00 + (c10 - c00) * ax;
    float4 bottom = c01 + (c11 - c01) * ax;
    out[k] = top + (bottom - top) * ay;
  }
}

// One-channel formats: only channel 0 is interpolated; the constant
// channels (0, 0, 1) interpolate to themselves.
template <class Load>
float4 bilinearOne(const uint8_t* base, size_t stride, size_t bpp, float2 coord, float2 ddx,
                   float sx, float sy, int k, Load load) {
  float2 c = coord + ddx * static_cast<float>(k);
  float fu = c[0] * sx - 0.5f, fv = c[1] * sy - 0.5f;
  int x0 = floorInt(fu), y0 = floorInt(fv);
  float ax = fu - static_cast<float>(x0), ay = fv - static_cast<float>(y0);
  const uint8_t* p = base + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * bpp;
  float c00 = load(p), c10 = load(p + bpp), c01 = load(p + stride), c11 = load(p + stride + bpp);
  float top = c00 + (c10 - c00) * ax;
  float bottom = c01 + (c11 - c01) * ax;
  return float4{top + (bottom - top) * ay, 0, 0, 1};
}

template <class Load>
void bilinearOneRun(const uint8_t* base, size_t stride, size_t bpp, float2 coord, float2 ddx,
                    float sx, float sy, int k0, int k1, float4* out, Load load) {
  for (int k = k0; k < k1; ++k)
    out[k] = bilinearOne(base, stride, bpp, coord, ddx, sx, sy, k, load);
}

// Where the blended points of a row go: colours in (r, g, b, a) order from
// texels stored blue first or red first, or the bytes that storing those
// colours in the texture's own format writes.
enum class RowOut { kColoursFromBgra, kColoursFromRgba, kBytes };

#ifdef __SSE2__
constexpr int kRowChunk = 64;  // points whose columns are worked out at a time

// Byte offsets of the left texel columns (four bytes a texel) and the
// weights of points from .. from + n - 1 along a texel row at texel
// coordinate (u + k du) sx, four points at a time (a few past n, unused):
// the operations of bilinearInterior on the first coordinate.
inline void rowColumns(float u, float du, float sx, int from, int n, int32_t* column, float* weight) {
  for (int i = 0; i < n; i += 4) {
    const __m128 k = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(from + i), _mm_setr_epi32(0, 1, 2, 3)));
    const __m128 fu = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(_mm_set1_ps(u), _mm_mul_ps(_mm_set1_ps(du), k)), _mm_set1_ps(sx)),
                                 _mm_set1_ps(0.5f));
    // floorInt: truncate, then one less where that went up (inside the
    // level every fu is a small positive number).
    __m128i x0 = _mm_cvttps_epi32(fu);
    x0 = _mm_add_epi32(x0, _mm_castps_si128(_mm_cmplt_ps(fu, _mm_cvtepi32_ps(x0))));
    _mm_store_si128(reinterpret_cast<__m128i*>(column + i), _mm_slli_epi32(x0, 2));
    _mm_store_ps(weight + i, _mm_sub_ps(fu, _mm_cvtepi32_ps(x0)));
  }
}

// Columns and weights of a chunk of points, kept per thread for the next
// span that starts at the same coordinate with the same step: the rows of
// a quad over an axis-aligned scale (a rescale, a zoomed view) all do, so
// only the first row works its columns out. Zeroed: n = 0 matches nothing.
struct ColumnChunk {
  uint32_t u, du, sx;  // bits of the numbers they came from
  int from, n;
  alignas(16) int32_t column[kRowChunk];
  alignas(16) float weight[kRowChunk];
};

// The kept chunks are known by their place in a texel row: the spans of a
// row come in order, and a row on other texel rows starts again at 0.
class ColumnChunks {
 public:
  // The first chunk of a span on the texel rows at fv.
  int startSpan(float fv) {
    const uint32_t row = std::bit_cast<uint32_t>(fv);
    place_ = row == row_ ? place_ + kPerSpan : 0;
    row_ = row;
    return place_;
  }
  // Chunk `at` (from startSpan, then one more for each further chunk of
  // the span): the columns of points from .. from + n - 1.
  const ColumnChunk& get(int at, float u, float du, float sx, int from, int n) {
    ColumnChunk& c = chunks_[at & (kChunks - 1)];
    const uint32_t bu = std::bit_cast<uint32_t>(u), bdu = std::bit_cast<uint32_t>(du);
    const uint32_t bsx = std::bit_cast<uint32_t>(sx);
    if (c.n != n || c.from != from || c.u != bu || c.du != bdu || c.sx != bsx) {
      rowColumns(u, du, sx, from, n, c.column, c.weight);
      c.u = bu;
      c.du = bdu;
      c.sx = bsx;
      c.from = from;
      c.n = n;
    }
    return c;
  }

 private:
  static constexpr int kPerSpan = 4;  // chunks of a rasteriser span of 256 points
  static constexpr int kChunks = 32;  // a row of 2048 pixels
  ColumnChunk chunks_[kChunks];
  uint32_t row_;
  int place_;
};

thread_local ColumnChunks t_columnChunks;

// Point i's blend c, its channels in stored order, put where Out says:
// bytes by the codecs' arithmetic per channel (clamped to 0..1, NaN to 0,
// times 255, plus a half, truncated).
template <RowOut Out>
inline void putPoint(__m128 c, float4* colours, uint8_t* bytes, int i) {
  if constexpr (Out == RowOut::kBytes) {
    const __m128 v = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
    const int32_t px = _mm_cvtsi128_si32(packed);
    std::memcpy(bytes + 4 * static_cast<size_t>(i), &px, 4);
  } else {
    if constexpr (Out == RowOut::kColoursFromBgra) c = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 1, 2));
    _mm_storeu_ps(reinterpret_cast<float*>(colours + i), c);
  }
}

// The bilinear blends of n points between texel rows row0 and row1, as
// bilinearInterior does them per channel, the channels in stored order
// until each result is put where Out says.
template <RowOut Out>
void blendRowSSE2(const uint8_t* row0, const uint8_t* row1, const int32_t* column, const float* weight, int n,
                  float ay, float4* colours, uint8_t* bytes) {
  const __m128i zero = _mm_setzero_si128();
  const __m128 scale = _mm_set1_ps(1.0f / 255.0f), vay = _mm_set1_ps(ay);
  for (int i = 0; i < n; ++i) {
    const size_t x = static_cast<size_t>(column[i]);
    // Texels x0 and x0 + 1 of each row, eight bytes.
    const __m128i t = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row0 + x)), zero);
    const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1 + x)), zero);
    const __m128 c00 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(t, zero)), scale);
    const __m128 c10 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(t, zero)), scale);
    const __m128 c01 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(b, zero)), scale);
    const __m128 c11 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(b, zero)), scale);
    const __m128 ax = _mm_set1_ps(weight[i]);
    const __m128 top = _mm_add_ps(c00, _mm_mul_ps(_mm_sub_ps(c10, c00), ax));
    const __m128 bottom = _mm_add_ps(c01, _mm_mul_ps(_mm_sub_ps(c11, c01), ax));
    putPoint<Out>(_mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), vay)), colours, bytes, i);
  }
}

#if defined(__x86_64__)
// The same blends with AVX2 (no fused multiply-add: the same bits): a
// texel pair of a row widens in one step, and the two horizontal blends of
// a point run side by side, top in the low half and bottom in the high.
const bool kUnorm8RowsAVX2 = mtl_cpu_has_avx2();

template <RowOut Out>
__attribute__((target("avx2"))) void blendRowAVX2(const uint8_t* row0, const uint8_t* row1, const int32_t* column,
                                                  const float* weight, int n, float ay, float4* colours,
                                                  uint8_t* bytes) {
  const __m256 scale = _mm256_set1_ps(1.0f / 255.0f);
  const __m128 vay = _mm_set1_ps(ay);
  for (int i = 0; i < n; ++i) {
    const size_t x = static_cast<size_t>(column[i]);
    // (c00 | c10) and (c01 | c11).
    const __m256 t = _mm256_mul_ps(
        _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row0 + x)))), scale);
    const __m256 b = _mm256_mul_ps(
        _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1 + x)))), scale);
    const __m256 left = _mm256_permute2f128_ps(t, b, 0x20);   // (c00 | c01)
    const __m256 right = _mm256_permute2f128_ps(t, b, 0x31);  // (c10 | c11)
    const __m256 h = _mm256_add_ps(left, _mm256_mul_ps(_mm256_sub_ps(right, left), _mm256_set1_ps(weight[i])));
    const __m128 top = _mm256_castps256_ps128(h), bottom = _mm256_extractf128_ps(h, 1);
    putPoint<Out>(_mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), vay)), colours, bytes, i);
  }
}
#endif
#endif

// bilinearInterior for a four-channel 8-bit unorm texture along a span with
// no vertical step: every point lies on the first one's two texel rows,
// with its weight, so those are worked out once, and the columns and their
// weights a chunk of points at a time (once for the rows of a quad). Per
// channel the same operations in the same order, so the same bits. Colours
// go to out[k]; bytes (RowOut::kBytes, SSE2 only) to bytes, point k0 first.
template <RowOut Out>
void bilinearUnorm8Row(const uint8_t* base, size_t stride, float2 coord, float2 ddx, float sx, float sy,
                       int k0, int k1, float4* out, uint8_t* bytes = nullptr) {
#ifdef __SSE2__
  // coord[1] + ddx[1] k is the same number for every k when ddx[1] is zero.
  const float fv = (coord + ddx * static_cast<float>(k0))[1] * sy - 0.5f;
  const int y0 = floorInt(fv);
  const float ay = fv - static_cast<float>(y0);
  const uint8_t* row0 = base + static_cast<size_t>(y0) * stride;
  const uint8_t* row1 = row0 + stride;
  ColumnChunks& chunks = t_columnChunks;
  int at = chunks.startSpan(fv);
  for (int from = k0; from < k1; from += kRowChunk, ++at) {
    const int n = std::min(kRowChunk, k1 - from);
    const ColumnChunk& c = chunks.get(at, coord[0], ddx[0], sx, from, n);
    float4* colours = Out == RowOut::kBytes ? nullptr : out + from;
    uint8_t* to = Out == RowOut::kBytes ? bytes + 4 * static_cast<size_t>(from - k0) : nullptr;
#if defined(__x86_64__)
    if (kUnorm8RowsAVX2) {
      blendRowAVX2<Out>(row0, row1, c.column, c.weight, n, ay, colours, to);
      continue;
    }
#endif
    blendRowSSE2<Out>(row0, row1, c.column, c.weight, n, ay, colours, to);
  }
#else
  // Without vector lanes, the point-by-point blend (colours only).
  (void)bytes;
  bilinearInterior(base, stride, 4, coord, ddx, sx, sy, k0, k1, out, [](const uint8_t* p) {
    const float4 c = float4{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                            static_cast<float>(p[3])} *
                     (1.0f / 255.0f);
    return Out == RowOut::kColoursFromBgra ? float4{c[2], c[1], c[0], c[3]} : c;
  });
#endif
}

inline float r8Value(const uint8_t* p) { return p[0] * (1.0f / 255.0f); }
inline uint16_t read16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}


// Bilinear samples with clamp-to-edge addressing on both axes: the
// arithmetic of sampleLevel() with the texel indices clamped in place.
template <class Load>
void bilinearClamped(const uint8_t* base, size_t stride, size_t bpp, int w, int h, float2 coord,
                     float2 ddx, float sx, float sy, int k0, int k1, float4* out, Load load) {
  for (int k = k0; k < k1; ++k) {
    float2 c = coord + ddx * static_cast<float>(k);
    float fu = c[0] * sx - 0.5f, fv = c[1] * sy - 0.5f;
    int x0 = floorInt(fu), y0 = floorInt(fv);
    float ax = fu - static_cast<float>(x0), ay = fv - static_cast<float>(y0);
    size_t xa = static_cast<size_t>(std::clamp(x0, 0, w - 1)) * bpp;
    size_t xb = static_cast<size_t>(std::clamp(x0 + 1, 0, w - 1)) * bpp;
    const uint8_t* ra = base + static_cast<size_t>(std::clamp(y0, 0, h - 1)) * stride;
    const uint8_t* rb = base + static_cast<size_t>(std::clamp(y0 + 1, 0, h - 1)) * stride;
    float4 c00 = load(ra + xa), c10 = load(ra + xb), c01 = load(rb + xa), c11 = load(rb + xb);
    float4 top = c00 + (c10 - c00) * ax;
    float4 bottom = c01 + (c11 - c01) * ax;
    out[k] = top + (bottom - top) * ay;
  }
}


}  // namespace

bool MTLTexture::interiorEnds(const MTLSamplerState& sampler, float2 coord, float2 ddx, int k0, int k1,
                              bool linear) const {
  const MTLSamplerDescriptor& d = sampler.descriptor();
  float sx = d.normalizedCoordinates ? static_cast<float>(desc_.width) : 1.0f;
  float sy = d.normalizedCoordinates ? static_cast<float>(desc_.height) : 1.0f;
  float2 first = coord + ddx * static_cast<float>(k0);
  float2 last = coord + ddx * static_cast<float>(k1 - 1);
  float off = linear ? 0.5f : 0.0f;
  float limitX = static_cast<float>(desc_.width) - (linear ? 1.0f : 0.0f);
  float limitY = static_cast<float>(desc_.height) - (linear ? 1.0f : 0.0f);
  // A small margin keeps rounding between the two ends on the safe side.
  const float m = 1.0f / 64.0f;
  for (float2 c : {first, last}) {
    float fu = c[0] * sx - off, fv = c[1] * sy - off;
    if (!(fu >= m && fv >= m && fu <= limitX - m - 1e-3f && fv <= limitY - m - 1e-3f)) return false;
  }
  return true;
}

bool MTLTexture::sampleInterior(const MTLSamplerState& sampler, float2 coord, float2 ddx, int k0,
                                int k1, bool linear, float4* out) const {
  if (!interiorEnds(sampler, coord, ddx, k0, k1, linear)) return false;
  const MTLSamplerDescriptor& d = sampler.descriptor();
  float sx = d.normalizedCoordinates ? static_cast<float>(desc_.width) : 1.0f;
  float sy = d.normalizedCoordinates ? static_cast<float>(desc_.height) : 1.0f;
  const uint8_t* base = levels_[0];
  size_t stride = rowBytes_[0];
  if (!linear) {
    for (int k = k0; k < k1; ++k) {
      float2 c = coord + ddx * static_cast<float>(k);
      out[k] = codec_->load(base + static_cast<size_t>(floorInt(c[1] * sy)) * stride +
                            static_cast<size_t>(floorInt(c[0] * sx)) * bpp_);
    }
    return true;
  }
  switch (desc_.pixelFormat) {
    case MTLPixelFormatR8Unorm:
      if (mtl_r8_vector_paths()) {
        mtl_r8_interior_span(r8Texels(), coord, ddx, sx, sy, k0, k1, out);
        break;
      }
      bilinearOneRun(base, stride, 1, coord, ddx, sx, sy, k0, k1, out, r8Value);
      break;
    case MTLPixelFormatR16Unorm:
      bilinearOneRun(base, stride, 2, coord, ddx, sx, sy, k0, k1, out,
                     [](const uint8_t* p) { return read16(p) * (1.0f / 65535.0f); });
      break;
    case MTLPixelFormatR16Float:
      bilinearOneRun(base, stride, 2, coord, ddx, sx, sy, k0, k1, out,
                     [](const uint8_t* p) { return mtl_half_to_float(read16(p)); });
      break;
    case MTLPixelFormatBGRA8Unorm_sRGB:
      bilinearInterior(base, stride, 4, coord, ddx, sx, sy, k0, k1, out, [](const uint8_t* p) {
        return float4{mtl_srgb8_to_linear(p[2]), mtl_srgb8_to_linear(p[1]),
                      mtl_srgb8_to_linear(p[0]), p[3] * (1.0f / 255.0f)};
      });
      break;
    case MTLPixelFormatRGBA16Float:
      bilinearInterior(base, stride, 8, coord, ddx, sx, sy, k0, k1, out, [](const uint8_t* p) {
        return float4{mtl_half_to_float(read16(p)), mtl_half_to_float(read16(p + 2)),
                      mtl_half_to_float(read16(p + 4)), mtl_half_to_float(read16(p + 6))};
      });
      break;
    case MTLPixelFormatBGRA8Unorm:
      if (ddx[1] == 0.0f) {
        bilinearUnorm8Row<RowOut::kColoursFromBgra>(base, stride, coord, ddx, sx, sy, k0, k1, out);
        break;
      }
      bilinearInterior(base, stride, 4, coord, ddx, sx, sy, k0, k1, out, [](const uint8_t* p) {
        return float4{static_cast<float>(p[2]), static_cast<float>(p[1]), static_cast<float>(p[0]),
                      static_cast<float>(p[3])} *
               (1.0f / 255.0f);
      });
      break;
    case MTLPixelFormatRGBA8Unorm:
      if (ddx[1] == 0.0f) {
        bilinearUnorm8Row<RowOut::kColoursFromRgba>(base, stride, coord, ddx, sx, sy, k0, k1, out);
        break;
      }
      bilinearInterior(base, stride, 4, coord, ddx, sx, sy, k0, k1, out, codec_->load);
      break;
    default: {
      auto load = codec_->load;
      bilinearInterior(base, stride, bpp_, coord, ddx, sx, sy, k0, k1, out, load);
    }
  }
  return true;
}

bool MTLTexture::sampleClampedLinear(const MTLSamplerState& sampler, float2 coord, float2 ddx,
                                     int k0, int k1, float4* out) const {
  const MTLSamplerDescriptor& d = sampler.descriptor();
  if (d.sAddressMode != MTLSamplerAddressModeClampToEdge ||
      d.tAddressMode != MTLSamplerAddressModeClampToEdge) {
    return false;
  }
  float sx = d.normalizedCoordinates ? static_cast<float>(desc_.width) : 1.0f;
  float sy = d.normalizedCoordinates ? static_cast<float>(desc_.height) : 1.0f;
  // Coordinates far outside (or not numbers) take the general path.
  const float far = 1048576.0f;
  for (float2 c :
       {coord + ddx * static_cast<float>(k0), coord + ddx * static_cast<float>(k1 - 1)}) {
    if (!(std::fabs(c[0] * sx) < far && std::fabs(c[1] * sy) < far)) return false;
  }
  const uint8_t* base = levels_[0];
  size_t stride = rowBytes_[0];
  int w = static_cast<int>(desc_.width), h = static_cast<int>(desc_.height);
  if (desc_.pixelFormat == MTLPixelFormatR8Unorm) {
    mtl_r8_clamped_span(r8Texels(), coord, ddx, sx, sy, k0, k1, out, 0);
    return true;
  }
  auto load = codec_->load;
  bilinearClamped(base, stride, bpp_, w, h, coord, ddx, sx, sy, k0, k1, out, load);
  return true;
}

MTLR8Texels MTLTexture::r8Texels() const {
  return MTLR8Texels{levels_[0], rowBytes_[0], static_cast<int>(desc_.width),
                     static_cast<int>(desc_.height), storage_ != nullptr};
}

bool MTLRedSpanSampler::prepare(const MTLTexture& texture, const MTLSamplerState& sampler,
                                float2 ddx, float2 ddy) {
  texture_ = &texture;
  sampler_ = &sampler;
  ddx_ = ddx;
  ddy_ = ddy;
  if (texture.pixelFormat() != MTLPixelFormatR8Unorm || texture.sampleCount() != 1) return false;
  const MTLSamplerDescriptor& d = sampler.descriptor();
  if (d.sAddressMode != MTLSamplerAddressModeClampToEdge ||
      d.tAddressMode != MTLSamplerAddressModeClampToEdge ||
      d.magFilter != MTLSamplerMinMagFilterLinear) {
    return false;
  }
  // Linear at the base level, whichever filter the level of detail picks.
  const bool baseOnly =
      d.mipFilter == MTLSamplerMipFilterNotMipmapped || texture.mipmapLevelCount() == 1;
  if ((d.minFilter != MTLSamplerMinMagFilterLinear || !baseOnly) &&
      texture.lodForDerivatives(sampler, ddx, ddy) > 0.0f) {
    return false;
  }
  texels_ = texture.r8Texels();
  sx_ = d.normalizedCoordinates ? static_cast<float>(texture.width()) : 1.0f;
  sy_ = d.normalizedCoordinates ? static_cast<float>(texture.height()) : 1.0f;
  return true;
}

bool MTLRedSpanSampler::near(float2 coord) const {
  // Coordinates far outside (or not numbers) take the general path.
  const float far = 1048576.0f;
  return std::fabs(coord[0] * sx_) < far && std::fabs(coord[1] * sy_) < far;
}

void MTLRedSpanSampler::sample(float2 coord, int k0, int k1, float* out) const {
  if (near(coord + ddx_ * static_cast<float>(k0)) && near(coord + ddx_ * static_cast<float>(k1 - 1))) {
    mtl_r8_clamped_span(texels_, coord, ddx_, sx_, sy_, k0, k1, out, k0);
    return;
  }
  for (int k = k0; k < k1; ++k) out[k - k0] = texture_->sample(*sampler_, coord + ddx_ * static_cast<float>(k))[0];
}

void MTLRedSpanSampler::sampleRows(float u, const float* v, int rows, int k0, int k1, float* out,
                                   size_t outStride) const {
  IM_ASSERT(ddx_[1] == 0.0f);
  bool inside = true;
  for (int r = 0; r < rows && inside; ++r) {
    inside = near(float2{u + ddx_[0] * static_cast<float>(k0), v[r]}) &&
             near(float2{u + ddx_[0] * static_cast<float>(k1 - 1), v[r]});
  }
  if (inside) {
    mtl_r8_clamped_rows(texels_, u, ddx_[0], v, rows, sx_, sy_, k0, k1, out, outStride);
    return;
  }
  for (int r = 0; r < rows; ++r) sample(float2{u, v[r]}, k0, k1, out + r * outStride);
}

bool MTLTexture::interiorEstimate(const MTLSamplerState& sampler, float2 coord, float2 ddx, int n,
                                  int* k0, int* k1) const {
  constexpr int kMinRun = 16;
  if (n < kMinRun) return false;
  const MTLSamplerDescriptor& d = sampler.descriptor();
  double lo = 0, hi = n - 1;  // points k with lo <= k <= hi
  for (int axis = 0; axis < 2; ++axis) {
    double size = static_cast<double>(axis == 0 ? desc_.width : desc_.height);
    double scale = d.normalizedCoordinates ? size : 1.0;
    // Texel-space coordinate f(k) = (c + dc * k) * scale - 0.5 must stay in
    // [margin, size - 1 - margin]; the margin covers float rounding.
    double c = coord[axis] * scale - 0.5, dc = ddx[axis] * scale, margin = 0.05;
    double a = margin, b = size - 1 - margin;
    if (dc == 0) {
      if (!(c >= a && c <= b)) return false;
      continue;
    }
    double ka = (a - c) / dc, kb = (b - c) / dc;
    lo = std::max(lo, std::min(ka, kb));
    hi = std::min(hi, std::max(ka, kb));
  }
  if (!(hi - lo >= kMinRun)) return false;
  *k0 = static_cast<int>(std::ceil(lo));
  *k1 = static_cast<int>(std::floor(hi)) + 1;
  return true;
}

void MTLTexture::sampleSpanPart(const MTLSamplerState& sampler, float2 coord, float2 ddx, float2 ddy,
                                int n, int k0, int k1, float4* out) const {
  IM_ASSERT(codec_ != nullptr && desc_.sampleCount == 1 && 0 <= k0 && k0 <= k1 && k1 <= n);
  if (k0 == k1) return;
  if (const uint8_t* row = alignedTexelRow(sampler, coord, ddx, ddy, n)) {
    codec_->loadRow(row + static_cast<size_t>(k0) * bpp_, k1 - k0, out + k0);
    return;
  }
  // A span whose ends are interior is sampled point by point with one
  // formula (sampleSpan's first choice): its part alone gives the same.
  const MTLSamplerDescriptor& d = sampler.descriptor();
  const float lod = lodForDerivatives(sampler, ddx, ddy);
  const bool magnify = lod <= 0.0f;
  const bool linear = (magnify ? d.magFilter : d.minFilter) == MTLSamplerMinMagFilterLinear;
  const bool baseOnly =
      magnify || d.mipFilter == MTLSamplerMipFilterNotMipmapped || desc_.mipmapLevelCount == 1;
  if (baseOnly && interiorEnds(sampler, coord, ddx, 0, n, linear) &&
      sampleInterior(sampler, coord, ddx, k0, k1, linear, out)) {
    return;
  }
  // Elsewhere (at the texture's edges) the whole span, as sampleSpan does it.
  thread_local std::vector<float4> whole;
  if (whole.size() < static_cast<size_t>(n)) whole.resize(static_cast<size_t>(n));
  sampleSpan(sampler, coord, ddx, ddy, n, whole.data());
  std::copy(whole.begin() + k0, whole.begin() + k1, out + k0);
}

bool MTLTexture::sampleSpanPartBytes(const MTLSamplerState& sampler, float2 coord, float2 ddx, float2 ddy, int n,
                                     int k0, int k1, uint8_t* bytes) const {
#ifdef __SSE2__
  const bool bgra = desc_.pixelFormat == MTLPixelFormatBGRA8Unorm;
  if ((!bgra && desc_.pixelFormat != MTLPixelFormatRGBA8Unorm) || desc_.sampleCount != 1 || ddx[1] != 0.0f ||
      !(0 <= k0 && k0 < k1 && k1 <= n)) {
    return false;
  }
  // sampleSpanPart's choice: not a copied row, but an interior span of
  // linear samples at the base level, whose part sampleInterior takes.
  if (alignedTexelRow(sampler, coord, ddx, ddy, n)) return false;
  const MTLSamplerDescriptor& d = sampler.descriptor();
  const bool magnify = lodForDerivatives(sampler, ddx, ddy) <= 0.0f;
  const bool linear = (magnify ? d.magFilter : d.minFilter) == MTLSamplerMinMagFilterLinear;
  const bool baseOnly =
      magnify || d.mipFilter == MTLSamplerMipFilterNotMipmapped || desc_.mipmapLevelCount == 1;
  if (!linear || !baseOnly || !interiorEnds(sampler, coord, ddx, 0, n, true) ||
      !interiorEnds(sampler, coord, ddx, k0, k1, true)) {
    return false;
  }
  const float sx = d.normalizedCoordinates ? static_cast<float>(desc_.width) : 1.0f;
  const float sy = d.normalizedCoordinates ? static_cast<float>(desc_.height) : 1.0f;
  bilinearUnorm8Row<RowOut::kBytes>(levels_[0], rowBytes_[0], coord, ddx, sx, sy, k0, k1, nullptr, bytes);
  return true;
#else
  (void)sampler, (void)coord, (void)ddx, (void)ddy, (void)n, (void)k0, (void)k1, (void)bytes;
  return false;
#endif
}

void MTLTexture::sampleSpan(const MTLSamplerState& sampler, float2 coord, float2 ddx, float2 ddy,
                            int n, float4* out) const {
  IM_ASSERT(codec_ != nullptr && desc_.sampleCount == 1);
  if (const uint8_t* row = alignedTexelRow(sampler, coord, ddx, ddy, n)) {
    codec_->loadRow(row, n, out);
    return;
  }
  float lod = lodForDerivatives(sampler, ddx, ddy);
  const MTLSamplerDescriptor& d = sampler.descriptor();
  bool magnify = lod <= 0.0f;
  bool linear = (magnify ? d.magFilter : d.minFilter) == MTLSamplerMinMagFilterLinear;
  bool baseOnly =
      magnify || d.mipFilter == MTLSamplerMipFilterNotMipmapped || desc_.mipmapLevelCount == 1;
  int first = 0, last = 0;  // pixels [first, last) were sampled as interior
  if (baseOnly) {
    if (sampleInterior(sampler, coord, ddx, 0, n, linear, out)) return;
    // Clamped edges: the two ends (they refuse other address modes at
    // once), then the interior run in between.
    int i0 = 0, i1 = 0;
    if (linear && interiorEstimate(sampler, coord, ddx, n, &i0, &i1) &&
        sampleClampedLinear(sampler, coord, ddx, 0, i0, out) &&
        sampleClampedLinear(sampler, coord, ddx, i1, n, out) &&
        sampleInterior(sampler, coord, ddx, i0, i1, linear, out)) {
      return;
    }
    if (linear && sampleClampedLinear(sampler, coord, ddx, 0, n, out)) return;
    // Affine coordinates: the interior pixels form one run. Peel pixels off
    // both ends (a few, at a stamp's border) until the rest is interior.
    int a = 0, b = n;
    for (int peel = 0; peel < 4 && b - a > 2; ++peel) {
      ++a;
      --b;
      if (sampleInterior(sampler, coord, ddx, a, b, linear, out)) {
        first = a;
        last = b;
        break;
      }
    }
  }
  for (int k = 0; k < n; ++k) {
    if (k == first && last > first) {
      k = last - 1;
      continue;
    }
    float2 c = coord + ddx * static_cast<float>(k);
    out[k] = baseOnly ? sampleLevel(sampler, c, 0, linear) : sample(sampler, c, lod);
  }
}
