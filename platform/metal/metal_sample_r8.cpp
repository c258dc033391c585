// The R8 sampling kernels of metal_sample_r8.h and the red-span sampler of
// MTLTexture.h. The eight-point loops do lane for lane the float
// operations of the one-point code (no fused multiply-add), so both give
// the same bits.
#include "platform/metal/metal_sample_r8.h"

#include <algorithm>

#include "platform/metal/MTLSamplerState.h"
#include "platform/metal/MTLTexture.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Both paths scale bytes by multiplying with this rounded reciprocal. Dividing by 255 in one of
// them could change the last bit and break the match between one-point and eight-point results.
constexpr float k255 = 1.0f / 255.0f;

// One clamped bilinear point: MTLTexture::sampleLevel on an R8 level with
// clamp-to-edge addressing.
inline float clampedPoint(const MTLR8Texels& t, float2 coord, float2 ddx, float sx, float sy,
                          int k) {
  // The position is computed afresh from k instead of being accumulated, so a pixel's result does
  // not depend on where its span was cut.
  float2 c = coord + ddx * static_cast<float>(k);
  // The half shift puts texel centres on whole numbers. With sx = 4 and c[0] = 0.5, fu is 1.5, so
  // columns 1 and 2 are blended half and half.
  float fu = c[0] * sx - 0.5f, fv = c[1] * sy - 0.5f;
  // This must be a floor, not a truncation: fu = -0.25 has to give x0 = -1 with ax = 0.75, not x0
  // = 0 with a negative weight.
  int x0 = mtl_floor_int(fu), y0 = mtl_floor_int(fv);
  float ax = fu - static_cast<float>(x0), ay = fv - static_cast<float>(y0);
  // Only the columns are clamped; ax keeps the weight from the unclamped x0. Left of the edge, x0
  // = -1 makes xa and xb both 0, so the blend yields the edge texel whatever the weight.
  size_t xa = static_cast<size_t>(std::clamp(x0, 0, t.width - 1));
  size_t xb = static_cast<size_t>(std::clamp(x0 + 1, 0, t.width - 1));
  const uint8_t* ra = t.base + static_cast<size_t>(std::clamp(y0, 0, t.height - 1)) * t.stride;
  const uint8_t* rb = t.base + static_cast<size_t>(std::clamp(y0 + 1, 0, t.height - 1)) * t.stride;
  float c00 = ra[xa] * k255, c10 = ra[xb] * k255, c01 = rb[xa] * k255, c11 = rb[xb] * k255;
  float top = c00 + (c10 - c00) * ax;
  float bottom = c01 + (c11 - c01) * ax;
  return top + (bottom - top) * ay;
}

#if defined(__x86_64__)
// Read before each call from the clamped entry points into AVX2 code, since the functions with
// that target attribute may run only on a CPU that has it.
const bool kSampleAVX2 = mtl_cpu_has_avx2();

// The texel pairs (x, x + 1) of one row for eight lanes, as a gather of
// dwords at row + x would give them in their two low bytes, by plain loads
// when the lanes' x run from `first` in steps of 1 or 2 (reads at most 16
// bytes past row + first).
__attribute__((target("avx2"))) inline __m256i rowTexelPairs(const uint8_t* row, int first,
                                                             int step) {
  // Both loads start at lane 0's texel, so the caller must have checked that the live lanes really
  // follow the step.
  const uint8_t* p = row + first;
  // With step 2 the pairs lie end to end: for first = 10, the 16-bit units hold texels 10 and 11,
  // then 12 and 13, and so on, each widened to one lane.
  if (step == 2) return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  __m256i a = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  // With step 1 neighbouring pairs overlap, so the right-hand texels come from a second load one
  // byte on and are shifted into each lane's second byte.
  __m256i b = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 1)));
  return _mm256_or_si256(a, _mm256_slli_epi32(b, 8));
}

// Eight pixels at a time, lane for lane the operations of bilinearOne()
// (interior spans have positive coordinates, so truncation is floor).
// `slack`: at least 16 bytes past every row may be read, so spans along one
// texel row whose texels step by 1 or 2 load them directly.
__attribute__((target("avx2"))) void bilinearR8AVX2(const uint8_t* base, size_t stride,
                                                    float2 coord, float2 ddx, float sx, float sy,
                                                    int k0, int k1, float4* out, bool slack) {
  // Texels advanced per pixel. The exact comparisons below only pick a candidate step; rounding
  // may still move a lane, so each block checks its columns again.
  const float perPixel = ddx[0] * sx;
  // A step of 0 means gathering throughout. Vertical movement rules out direct loads because they
  // take one row, lane 0's, for all eight lanes.
  const int step = !slack || ddx[1] != 0.0f ? 0 : perPixel == 2.0f ? 2 : perPixel == 1.0f ? 1 : 0;
  const __m256i laneStep =
      _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step));
  const __m256 lane = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 cx = _mm256_set1_ps(coord[0]), cy = _mm256_set1_ps(coord[1]);
  const __m256 dx = _mm256_set1_ps(ddx[0]), dy = _mm256_set1_ps(ddx[1]);
  const __m256 vsx = _mm256_set1_ps(sx), vsy = _mm256_set1_ps(sy), half = _mm256_set1_ps(0.5f);
  const __m256 k255 = _mm256_set1_ps(1.0f / 255.0f);
  const __m256i strideV = _mm256_set1_epi32(static_cast<int>(stride)),
                low = _mm256_set1_epi32(0xFF);
  const __m256 end = _mm256_set1_ps(static_cast<float>(k1));
  for (int k = k0; k < k1; k += 8) {
    __m256 kf = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(k)), lane);
    // Lanes past the span's end read nothing.
    __m256i valid = _mm256_castps_si256(_mm256_cmp_ps(kf, end, _CMP_LT_OQ));
    __m256 fu = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(cx, _mm256_mul_ps(dx, kf)), vsx), half);
    __m256 fv = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(cy, _mm256_mul_ps(dy, kf)), vsy), half);
    // Nothing is clamped here: x0, x0 + 1, y0 and y0 + 1 must lie inside the level for the whole
    // of [k0, k1), and fu and fv must not be negative.
    __m256i x0 = _mm256_cvttps_epi32(fu), y0 = _mm256_cvttps_epi32(fv);
    __m256 ax = _mm256_sub_ps(fu, _mm256_cvtepi32_ps(x0));
    __m256 ay = _mm256_sub_ps(fv, _mm256_cvtepi32_ps(y0));
    // Offsets are 32-bit lanes counted in bytes from base, so y0 * stride + x0 has to fit a signed
    // int.
    __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(y0, strideV), x0);
    off = _mm256_and_si256(off, valid);
    __m256i zero = _mm256_setzero_si256();
    __m256i g0, g1;
    int first = _mm256_cvtsi256_si32(x0);
    // Compares each lane's column with the one the direct load would deliver: for first = 10 and
    // step 2, these are 10, 12, up to 24.
    __m256i inStep = _mm256_cmpeq_epi32(x0, _mm256_add_epi32(_mm256_set1_epi32(first), laneStep));
    // Lanes past the end count as matching, so a short last block can still load directly. Those
    // lanes' bytes are read too, which is why the step needs slack.
    if (step && _mm256_movemask_epi8(_mm256_or_si256(
                    inStep, _mm256_xor_si256(valid, _mm256_set1_epi32(-1)))) == -1) {
      const uint8_t* row = base + static_cast<size_t>(_mm256_cvtsi256_si32(y0)) * stride;
      g0 = rowTexelPairs(row, first, step);
      g1 = rowTexelPairs(row + stride, first, step);
    } else {
      // The mask keeps dead lanes from touching memory. A live lane loads four bytes at its
      // offset, of which the two lowest are used.
      g0 = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(base), off, valid, 1);
      g1 = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(base + stride), off,
                                       valid, 1);
    }
    // In each dword the lowest byte is the texel at x and the next one its right neighbour,
    // whichever way g0 and g1 were loaded.
    __m256 c00 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(g0, low)), k255);
    __m256 c10 =
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(g0, 8), low)), k255);
    __m256 c01 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(g1, low)), k255);
    __m256 c11 =
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(g1, 8), low)), k255);
    __m256 top = _mm256_add_ps(c00, _mm256_mul_ps(_mm256_sub_ps(c10, c00), ax));
    __m256 bottom = _mm256_add_ps(c01, _mm256_mul_ps(_mm256_sub_ps(c11, c01), ax));
    __m256 r = _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), ay));
    alignas(32) float v[8];
    _mm256_store_ps(v, r);
    int lanes = std::min(8, k1 - k);
    // The output is indexed by k itself, so out[k0] is the first element written. The clamped
    // spans differ in subtracting outFirst.
    for (int j = 0; j < lanes; ++j) out[k + j] = float4{v[j], 0, 0, 1};
  }
}

// The texels at byte offsets `idx` (eight dwords, each 0..31) of the 32
// bytes at p, one per dword.
__attribute__((target("avx2"))) inline __m256i windowTexels(const uint8_t* p, __m256i idx) {
  // The byte shuffle cannot cross 128-bit halves, so each 16-byte part of the window is copied
  // into both halves, letting any lane reach any of its bytes.
  const __m256i lo =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  const __m256i hi =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
  // Bytes 1..3 of each dword select nothing (0x80) and come out zero.
  const __m256i sel =
      _mm256_or_si256(_mm256_and_si256(idx, _mm256_set1_epi32(15)), _mm256_set1_epi32(0x80808000));
  // Picks the part by index: idx = 20 selects byte 4 in both shuffles, and the comparison keeps
  // the one from hi, which is p[20].
  const __m256i upper = _mm256_cmpgt_epi32(idx, _mm256_set1_epi32(15));
  return _mm256_blendv_epi8(_mm256_shuffle_epi8(lo, sel), _mm256_shuffle_epi8(hi, sel), upper);
}

__attribute__((target("avx2"))) inline __m256 texelsAt(const uint8_t* p, __m256i idx) {
  return _mm256_mul_ps(_mm256_cvtepi32_ps(windowTexels(p, idx)), _mm256_set1_ps(k255));
}

__attribute__((target("avx2"))) inline __m256 gatherTexels(const uint8_t* base, __m256i off) {
  // Unlike the interior gather this has no mask, so lanes past the span's end load as well.
  // Callers pass offsets built from clamped columns and rows, which keeps those lanes' offsets in
  // the level.
  const __m256i g = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), off, 1);
  return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(g, _mm256_set1_epi32(0xFF))),
                       _mm256_set1_ps(k255));
}

__attribute__((target("avx2"))) inline __m256i clampI(__m256i v, __m256i hi) {
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), hi);
}

// The texel columns of eight points along a texel row: clamped xa and
// xb = xa's right neighbour, their weight, and where a 32-byte window
// holds them all (first >= 0), else first = -1.
struct Columns {
  __m256i xa, xb;
  __m256 ax;
  int first;
};

__attribute__((target("avx2"))) inline Columns columnsOf(__m256 fu, int width, bool slack,
                                                         bool rising) {
  const __m256i maxX = _mm256_set1_epi32(width - 1), one = _mm256_set1_epi32(1);
  // Clamped spans may start left of the first texel centre, where fu is negative, so a true floor
  // comes before the integer conversion.
  const __m256 flx = _mm256_floor_ps(fu);
  const __m256i x0 = _mm256_cvttps_epi32(flx);
  Columns c{clampI(x0, maxX), clampI(_mm256_add_epi32(x0, one), maxX), _mm256_sub_ps(fu, flx), -1};
  // A window reads 32 bytes from its first column however few are needed, and may run beyond the
  // row's texels, hence the need for slack.
  if (slack) {
    // Along a row the extremes are the end lanes.
    const int lo = rising ? _mm256_cvtsi256_si32(c.xa) : _mm256_extract_epi32(c.xa, 7);
    const int hi = rising ? _mm256_extract_epi32(c.xb, 7) : _mm256_cvtsi256_si32(c.xb);
    // Offsets must stay within 0..31. At 4 texels per pixel from column 100, lo is 100 and hi is
    // 129, which fits; at 5, hi is 136 and the lanes are gathered.
    if (hi - lo < 32) c.first = lo;
  }
  return c;
}

// Row y0 (clamped) and y0 + 1 of fv, the same in every lane, and the weight.
__attribute__((target("avx2"))) inline __m256 rowBlend(const MTLR8Texels& t, const Columns& c,
                                                       __m256 fv) {
  const __m256 fly = _mm256_floor_ps(fv);
  const __m256 ay = _mm256_sub_ps(fv, fly);
  // Lane 0 speaks for all eight, so this holds only when v does not change along the span.
  const int y0 = _mm256_cvtsi256_si32(_mm256_cvttps_epi32(fly));
  const uint8_t* ra = t.base + static_cast<size_t>(std::clamp(y0, 0, t.height - 1)) * t.stride;
  const uint8_t* rb = t.base + static_cast<size_t>(std::clamp(y0 + 1, 0, t.height - 1)) * t.stride;
  __m256 c00, c10, c01, c11;
  if (c.first >= 0) {
    const __m256i first = _mm256_set1_epi32(c.first);
    // One set of offsets serves both rows, as the window starts at the same column in each.
    const __m256i ia = _mm256_sub_epi32(c.xa, first), ib = _mm256_sub_epi32(c.xb, first);
    c00 = texelsAt(ra + c.first, ia);
    c10 = texelsAt(ra + c.first, ib);
    c01 = texelsAt(rb + c.first, ia);
    c11 = texelsAt(rb + c.first, ib);
  } else {
    // Gathering yields the same bytes times the same factor as the windows do, so the choice
    // affects speed and not the result.
    c00 = gatherTexels(ra, c.xa);
    c10 = gatherTexels(ra, c.xb);
    c01 = gatherTexels(rb, c.xa);
    c11 = gatherTexels(rb, c.xb);
  }
  const __m256 top = _mm256_add_ps(c00, _mm256_mul_ps(_mm256_sub_ps(c10, c00), c.ax));
  const __m256 bottom = _mm256_add_ps(c01, _mm256_mul_ps(_mm256_sub_ps(c11, c01), c.ax));
  return _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), ay));
}

__attribute__((target("avx2"))) inline void storeLanes(float* to, __m256 r, int lanes) {
  // For lanes = 3 the comparison is true in lanes 0 to 2 only; the masked store leaves the floats
  // after them untouched, so a span may end in the middle of a shared row.
  const __m256i keep =
      _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  _mm256_maskstore_ps(to, keep, r);
}

__attribute__((target("avx2"))) inline void storeLanes(float4* to, __m256 r, int lanes) {
  alignas(32) float v[8];
  _mm256_store_ps(v, r);
  // The value goes to red, with green and blue 0 and alpha 1, as in the one-point fallback.
  for (int j = 0; j < lanes; ++j) to[j] = float4{v[j], 0, 0, 1};
}

// Eight points at a time, lane for lane clampedPoint(). Points along one
// texel row read their texels through windows; others gather them.
template <class Out>
__attribute__((target("avx2"))) void clampedSpanAVX2(const MTLR8Texels& t, float2 coord,
                                                     float2 ddx, float sx, float sy, int k0,
                                                     int k1, Out* out, int outFirst) {
  // Tests the step exactly: even a tiny vertical step could put lanes of one block in different
  // rows, which rowBlend() cannot handle.
  const bool alongRow = ddx[1] == 0.0f;
  const __m256 lane = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 cx = _mm256_set1_ps(coord[0]), cy = _mm256_set1_ps(coord[1]);
  const __m256 dx = _mm256_set1_ps(ddx[0]), dy = _mm256_set1_ps(ddx[1]);
  const __m256 vsx = _mm256_set1_ps(sx), vsy = _mm256_set1_ps(sy), half = _mm256_set1_ps(0.5f);
  const __m256i maxY = _mm256_set1_epi32(t.height - 1), one = _mm256_set1_epi32(1);
  const __m256i strideV = _mm256_set1_epi32(static_cast<int>(t.stride));
  for (int k = k0; k < k1; k += 8) {
    // k is converted first and the lane number added as a float. For pixel indices up to 2^24 this
    // is exact, so it equals the one-point code's conversion of k.
    const __m256 kf = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(k)), lane);
    const __m256 fu = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(cx, _mm256_mul_ps(dx, kf)), vsx), half);
    const __m256 fv = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(cy, _mm256_mul_ps(dy, kf)), vsy), half);
    // Windows are worth looking for only along a row; the other branch gathers and never looks at
    // c.first.
    const Columns c = columnsOf(fu, t.width, t.slack && alongRow, ddx[0] >= 0.0f);
    __m256 r;
    if (alongRow) {
      r = rowBlend(t, c, fv);
    } else {
      const __m256 fly = _mm256_floor_ps(fv);
      const __m256 ay = _mm256_sub_ps(fv, fly);
      const __m256i y0 = _mm256_cvttps_epi32(fly);
      // Here each lane has its own pair of rows, so row offsets are computed per lane, and the
      // clamped row times the stride must fit a signed int.
      const __m256i ra = _mm256_mullo_epi32(clampI(y0, maxY), strideV);
      const __m256i rb = _mm256_mullo_epi32(clampI(_mm256_add_epi32(y0, one), maxY), strideV);
      const __m256 c00 = gatherTexels(t.base, _mm256_add_epi32(ra, c.xa));
      const __m256 c10 = gatherTexels(t.base, _mm256_add_epi32(ra, c.xb));
      const __m256 c01 = gatherTexels(t.base, _mm256_add_epi32(rb, c.xa));
      const __m256 c11 = gatherTexels(t.base, _mm256_add_epi32(rb, c.xb));
      const __m256 top = _mm256_add_ps(c00, _mm256_mul_ps(_mm256_sub_ps(c10, c00), c.ax));
      const __m256 bottom = _mm256_add_ps(c01, _mm256_mul_ps(_mm256_sub_ps(c11, c01), c.ax));
      r = _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), ay));
    }
    // out[0] stands for pixel outFirst, not k0: with outFirst = 10, the block at k = 16 starts at
    // out[6].
    storeLanes(out + (k - outFirst), r, std::min(8, k1 - k));
  }
}

// Samples a grid whose rows share u and differ in v. Columns and their weights are worked out once
// per block of eight and reused for each row, so the block loop is outside and the row loop
// inside.
__attribute__((target("avx2"))) void clampedRowsAVX2(const MTLR8Texels& t, float u, float du,
                                                     const float* v, int rows, float sx, float sy,
                                                     int k0, int k1, float* out,
                                                     size_t outStride) {
  const __m256 lane = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 cx = _mm256_set1_ps(u), dx = _mm256_set1_ps(du), zero = _mm256_setzero_ps();
  const __m256 vsx = _mm256_set1_ps(sx), vsy = _mm256_set1_ps(sy), half = _mm256_set1_ps(0.5f);
  for (int k = k0; k < k1; k += 8) {
    const __m256 kf = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(k)), lane);
    const __m256 fu = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(cx, _mm256_mul_ps(dx, kf)), vsx), half);
    const Columns c = columnsOf(fu, t.width, t.slack, du >= 0.0f);
    const int lanes = std::min(8, k1 - k);
    for (int r = 0; r < rows; ++r) {
      // v + 0 k, as a span with no vertical step computes it.
      const __m256 cy = _mm256_add_ps(_mm256_set1_ps(v[r]), _mm256_mul_ps(zero, kf));
      const __m256 fv = _mm256_sub_ps(_mm256_mul_ps(cy, vsy), half);
      // Row r starts outStride floats after the row before it, and its first element is pixel k0.
      storeLanes(out + r * outStride + (k - k0), rowBlend(t, c, fv), lanes);
    }
  }
}
#endif

}  // namespace

// Tells callers whether the AVX2 kernels can run here. It is the check to make before
// mtl_r8_interior_span(), which makes none itself.
bool mtl_r8_vector_paths() {
#if defined(__x86_64__)
  return kSampleAVX2;
#else
  return false;
#endif
}

// Has no one-point fallback: on x86-64 it goes straight to AVX2 code, and elsewhere it leaves
// `out` unwritten. Callers must also keep the span inside the level, as nothing is clamped.
void mtl_r8_interior_span(const MTLR8Texels& t, float2 coord, float2 ddx, float sx, float sy,
                          int k0, int k1, float4* out) {
#if defined(__x86_64__)
  bilinearR8AVX2(t.base, t.stride, coord, ddx, sx, sy, k0, k1, out, t.slack);
#else
  (void)t, (void)coord, (void)ddx, (void)sx, (void)sy, (void)k0, (void)k1, (void)out;
#endif
}

// Works on any CPU, falling back to one point at a time. An empty range, k0 >= k1, writes nothing.
void mtl_r8_clamped_span(const MTLR8Texels& t, float2 coord, float2 ddx, float sx, float sy,
                         int k0, int k1, float4* out, int outFirst) {
#if defined(__x86_64__)
  if (kSampleAVX2) return clampedSpanAVX2(t, coord, ddx, sx, sy, k0, k1, out, outFirst);
#endif
  for (int k = k0; k < k1; ++k)
    out[k - outFirst] = float4{clampedPoint(t, coord, ddx, sx, sy, k), 0, 0, 1};
}

// Gives the same red values as the float4 overload, stored as bare floats.
void mtl_r8_clamped_span(const MTLR8Texels& t, float2 coord, float2 ddx, float sx, float sy,
                         int k0, int k1, float* out, int outFirst) {
#if defined(__x86_64__)
  if (kSampleAVX2) return clampedSpanAVX2(t, coord, ddx, sx, sy, k0, k1, out, outFirst);
#endif
  for (int k = k0; k < k1; ++k) out[k - outFirst] = clampedPoint(t, coord, ddx, sx, sy, k);
}

void mtl_r8_clamped_rows(const MTLR8Texels& t, float u, float du, const float* v, int rows,
                         float sx, float sy, int k0, int k1, float* out, size_t outStride) {
#if defined(__x86_64__)
  if (kSampleAVX2) return clampedRowsAVX2(t, u, du, v, rows, sx, sy, k0, k1, out, outStride);
#endif
  // Without AVX2, each row is an ordinary clamped span with no vertical step. Passing k0 as
  // outFirst puts pixel k0 at the start of the row, matching the layout of the vector version.
  for (int r = 0; r < rows; ++r)
    mtl_r8_clamped_span(t, float2{u, v[r]}, float2{du, 0.0f}, sx, sy, k0, k1, out + r * outStride, k0);
}
