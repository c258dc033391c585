// The bristle kernels and draw shaders, registered in the application's
// shader library. Bristle state (112 bytes): 11 joints (x, y; joint 0 is
// the root, the others trail behind it, one per segment), the paint
// (premultiplied r, g, b, a), the bristle's own mix rate and the step from
// which it starts picking up paint. A quad record (24 bytes) is one
// segment: its two ends, its width and its colour as four bytes r, g, b, a.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "brushes/im_bristles.h"
#include "brushes/im_bristles_boxes.h"
#include "gpu/im_color.h"
#include "gpu/shaders/im_shader_util.h"
#include "platform/metal/metal_simd.h"

namespace {

// The kernels pass a bristle from one to the next in this layout: reset fills it, update moves the
// joints, mixin changes the paint and buildgeo reads both. With fewer than the maximum segments
// the later joints stay unwritten and unread. The size must stay a whole number of floats, since
// update8 steps from bristle to bristle in floats (112 / 4 = 28).
struct bristle {
  float joint[im_bb_max_segments + 1][2];
  float paint[4];
  float mix_rate;
  float mix_start;
};
static_assert(sizeof(bristle) == im_bb_bristle_bytes);

using quad_record = im_bb_quad_s;

// Laid over the bytes of buffer 0, so field order and both pads are part of the format. The colour
// comes in unpremultiplied; jittered_paint multiplies it by alpha after shifting its hue and
// brightness.
struct reset_block {
  uint32_t count;
  float x, y, angle;
  float color[4];
  float mix_start, mix_jitter, mix_rate;
  uint32_t pad0;
  float noise_amp, noise_freq, phase;
  float jitter_brightness, jitter_hue, jitter_continuous;
  uint32_t pad1;
  float scale;
};
static_assert(sizeof(reset_block) == 80);

struct update_block {
  uint32_t count;
  float x, y, angle;
  uint32_t pad;
  float noise_amp, noise_freq, phase, thickness, step, scale;
};
static_assert(sizeof(update_block) == 44);

struct buildgeo_block {
  uint32_t count;
  float thickness, flow;
  int32_t vb_index;
};

// The rectangle is x, y, width, height in the same space as the joints. The batch kernel does not
// use this struct: its rectangles start at byte 12, after a third header word.
struct mixin_block {
  uint32_t count;
  int32_t step;
  float rect[4];
};

// 0..1 from an integer pair (a 32-bit mix).
float hash01(uint32_t a, uint32_t b) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  // Dropping the low eight bits leaves 24, which a float holds exactly, so the largest result is
  // 16777215 / 16777216 and 1 is never reached.
  return float(h >> 8) * (1.0f / 16777216.0f);
}

// Where t falls between the noise's lattice points: the one below and the
// smoothed weight of the one above.
struct noise_at {
  uint32_t i;
  float s;
};

// Negative t works too: -0.25 has floor -1 and u = 0.75, so i wraps to 0xFFFFFFFF, s is 0.84375,
// and the point above, i + 1, wraps to 0. The noise thus runs on smoothly through zero. The floor
// of t must fit an int32.
noise_at noise_point(float t) {
  const float f = std::floor(t);
  const float u = t - f;
  return {uint32_t(int32_t(f)), u * u * (3 - 2 * u)};
}

// Smooth value noise in -1..1 for channel `c` at a point.
float noise1(uint32_t c, noise_at p) { return (hash01(c, p.i) * (1 - p.s) + hash01(c, p.i + 1) * p.s) * 2 - 1; }

// The same along t.
float noise1(uint32_t c, float t) { return noise1(c, noise_point(t)); }

// Spreads a fractional phase over 24 bits, so 0.5 becomes 8388608 and nearby phases give different
// hash channels. The conversion is defined only while the product fits a uint32, which holds for
// phases from 0 to below 256.
uint32_t phase_key(float phase) { return uint32_t(phase * 16777216.0f); }

// What every bristle's root shares for a stroke point and heading.
struct root_frame {
  float x, y, c, s, scale, amp;
  noise_at nx, ny;  // the noise points along x and y
  uint32_t key;
};

// Trigonometry and noise weights are worked out once here rather than per bristle. Reset passes
// step 0 and update its step plus one, so the first update already lies one step further along the
// noise. The y noise is read half a lattice cell later than x, so the two do not reach their
// lattice points together.
root_frame root_frame_of(float x, float y, float angle, float scale, float amp, float freq, float phase, float step) {
  const float t = step * freq * 4 + phase * 64;
  return {x, y, std::cos(angle), std::sin(angle), scale, amp, noise_point(t), noise_point(t + 0.5f), phase_key(phase)};
}

// Where bristle i's root sits.
void root_position(const root_frame& r, const float* offset, uint32_t i, float* out) {
  // Each bristle takes two neighbouring channels, even for x and odd for y, so no two bristles of
  // a stroke share one. The sums wrap modulo 2^32, which update8 repeats with its integer lanes.
  const float nx = noise1(i * 2 + r.key, r.nx), ny = noise1(i * 2 + 1 + r.key, r.ny);
  const float ox = offset[0] * r.scale, oy = offset[1] * r.scale;
  // The offset is scaled and turned by the heading, while the noise is added after the turn and so
  // stays along the x and y axes. update8 adds the terms in this same order, because float sums
  // depend on it; change both together.
  out[0] = r.x + r.c * ox - r.s * oy + r.amp * r.scale * nx;
  out[1] = r.y + r.s * ox + r.c * oy + r.amp * r.scale * ny;
}

// Per-bristle draws: independent per bristle, or (continuous) a smooth
// run across neighbouring bristles.
float jitter(uint32_t channel, uint32_t i, float phase, bool continuous) {
  // Channels 0 to 3 serve hue, brightness, mix start and mix rate; the spacing keeps their keys
  // apart for one phase. In the continuous case 0.15 per bristle puts bristles 0 to 6 in the first
  // lattice cell and 7 in the next, so neighbours get similar values.
  const uint32_t k = phase_key(phase) + channel * 7919u;
  return continuous ? noise1(k, float(i) * 0.15f) : hash01(k, i) * 2 - 1;
}

void jittered_paint(const reset_block& u, uint32_t i, float* paint) {
  const bool cont = u.jitter_continuous != 0;
  float r = u.color[0], g = u.color[1], b = u.color[2];
  const float a = u.color[3];
  if (a > 0 && (u.jitter_brightness != 0 || u.jitter_hue != 0)) {
    float h, s, v;
    im_color_rgb_to_hsv(r, g, b, &h, &s, &v);
    h += u.jitter_hue * jitter(0, i, u.phase, cont);
    // Hue is a fraction of a turn, so it wraps instead of clamping: 1.05 becomes 0.05 and -0.1
    // becomes 0.9.
    h -= std::floor(h);
    // The setting counts fourfold: 0.25 with a draw near 1 doubles the value, and with a draw of
    // -1 brings it to 0. The clamp catches what goes past either end.
    v = std::clamp(v * (1 + u.jitter_brightness * 4 * jitter(1, i, u.phase, cont)), 0.0f, 1.0f);
    const im_color c = im_color_hsv_to_rgb(h, s, v);
    r = c.r, g = c.g, b = c.b;
  }
  paint[0] = r * a, paint[1] = g * a, paint[2] = b * a, paint[3] = a;
}

template <int Segments>
void bb_reset(const MTLThreadgroup& g) {
  const reset_block& u = *g.args->buffer<reset_block>(0);
  const float* offsets = g.args->buffer<float>(1);
  auto* b = g.args->mutableBuffer<bristle>(2);
  const root_frame frame = root_frame_of(u.x, u.y, u.angle, u.scale, u.noise_amp, u.noise_freq, u.phase, 0);
  g.forEachThread([&](uint32_t i, uint32_t, uint32_t) {
    // A dispatch may hold more threads than there are bristles, so indices past the count must
    // leave the buffers alone.
    if (i >= u.count) return;
    bristle& br = b[i];
    float root[2];
    root_position(frame, offsets + 2 * i, i, root);
    // All joints start on the root, so the bristle has no length yet; it stretches out as updates
    // move the root away and the joints are dragged after it.
    for (int k = 0; k <= Segments; ++k) br.joint[k][0] = root[0], br.joint[k][1] = root[1];
    jittered_paint(u, i, br.paint);
    const float mj = u.mix_jitter;
    // Rounded to a whole step, as mix_from_tile compares it with the step number: 10 with jitter
    // 0.5 and a draw of 0.4 gives 12. These two draws stay independent per bristle even when the
    // colour jitter is continuous.
    br.mix_start = std::max(0.0f, std::round(u.mix_start * (1 + mj * jitter(2, i, u.phase, false))));
    br.mix_rate = std::clamp(u.mix_rate * (1 + mj * jitter(3, i, u.phase, false)), 0.0f, 1.0f);
  });
}

// Bristle i's step: its root moved, each joint following the one before it
// at no more than a segment.
template <int Segments>
void update_one(const root_frame& frame, const float* offsets, bristle& br, uint32_t i, float seg) {
  root_position(frame, offsets + 2 * i, i, br.joint[0]);
  // The order matters: joint k is measured against joint k - 1 after that one has moved, so a pull
  // at the root travels down the chain within one step.
  for (int k = 1; k <= Segments; ++k) {
    const float dx = br.joint[k][0] - br.joint[k - 1][0], dy = br.joint[k][1] - br.joint[k - 1][1];
    const float len = std::sqrt(dx * dx + dy * dy);
    // A joint within reach stays put, which gives the trailing its slack. Since seg is at least
    // 0.25, this also keeps a zero length out of the division below. With seg 2 and the previous
    // joint at (0, 0), a joint at (6, 8) has length 10 and is drawn in to (1.2, 1.6).
    if (len <= seg) continue;
    br.joint[k][0] = br.joint[k - 1][0] + dx * seg / len;
    br.joint[k][1] = br.joint[k - 1][1] + dy * seg / len;
  }
}

#if defined(__x86_64__)
// Only functions carrying this attribute are compiled for AVX2, so the file still builds for plain
// x86-64. They may be called only after kUpdateAVX2 has been checked.
#define BB_LANES __attribute__((target("avx2")))

const bool kUpdateAVX2 = mtl_cpu_has_avx2();
std::atomic<bool> s_update_lanes{true};

// hash01 of eight (a, b) pairs.
BB_LANES inline __m256 hash01_8(__m256i a, __m256i b) {
  const __m256i mix = _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(b, _mm256_set1_epi32(0x7F4A7C15)),
                                                        _mm256_slli_epi32(a, 6)),
                                       _mm256_srli_epi32(a, 2));
  __m256i h = _mm256_xor_si256(_mm256_mullo_epi32(a, _mm256_set1_epi32(static_cast<int32_t>(0x9E3779B1u))), mix);
  h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 16));
  h = _mm256_mullo_epi32(h, _mm256_set1_epi32(static_cast<int32_t>(0x85EBCA6Bu)));
  h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 13));
  h = _mm256_mullo_epi32(h, _mm256_set1_epi32(static_cast<int32_t>(0xC2B2AE35u)));
  h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 16));
  // The signed conversion is fine here: after the shift the values are below 2^24 and so never
  // negative.
  return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(h, 8)), _mm256_set1_ps(1.0f / 16777216.0f));
}

// noise1 of eight channels at one point.
BB_LANES inline __m256 noise8(__m256i c, noise_at p) {
  const __m256 below = hash01_8(c, _mm256_set1_epi32(static_cast<int32_t>(p.i)));
  const __m256 above = hash01_8(c, _mm256_set1_epi32(static_cast<int32_t>(p.i + 1)));
  const __m256 mixed =
      _mm256_add_ps(_mm256_mul_ps(below, _mm256_set1_ps(1 - p.s)), _mm256_mul_ps(above, _mm256_set1_ps(p.s)));
  return _mm256_sub_ps(_mm256_mul_ps(mixed, _mm256_set1_ps(2.0f)), _mm256_set1_ps(1.0f));
}

// update_one for bristles [i, i + 8), lane by lane the same arithmetic.
template <int Segments>
BB_LANES void update8(const root_frame& r, const float* offsets, bristle* b, uint32_t i, float seg) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i id = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(i)), lanes);
  const __m256i cx = _mm256_add_epi32(_mm256_slli_epi32(id, 1), _mm256_set1_epi32(static_cast<int32_t>(r.key)));
  const __m256 nx = noise8(cx, r.nx), ny = noise8(_mm256_add_epi32(cx, _mm256_set1_epi32(1)), r.ny);
  const __m256i pairs = _mm256_slli_epi32(lanes, 1);
  const __m256 scale = _mm256_set1_ps(r.scale), amp = _mm256_set1_ps(r.amp * r.scale);
  const __m256 ox = _mm256_mul_ps(_mm256_i32gather_ps(offsets + 2 * i, pairs, 4), scale);
  const __m256 oy = _mm256_mul_ps(_mm256_i32gather_ps(offsets + 2 * i + 1, pairs, 4), scale);
  const __m256 c = _mm256_set1_ps(r.c), sn = _mm256_set1_ps(r.s);
  __m256 jx[Segments + 1], jy[Segments + 1];
  jx[0] = _mm256_add_ps(_mm256_sub_ps(_mm256_add_ps(_mm256_set1_ps(r.x), _mm256_mul_ps(c, ox)), _mm256_mul_ps(sn, oy)),
                        _mm256_mul_ps(amp, nx));
  jy[0] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(r.y), _mm256_mul_ps(sn, ox)), _mm256_mul_ps(c, oy)),
                        _mm256_mul_ps(amp, ny));
  static_assert(sizeof(bristle) % sizeof(float) == 0);
  // Lane l reads l * 28 floats past the first bristle, which picks the same joint out of eight
  // consecutive bristles.
  const __m256i stride = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(sizeof(bristle) / sizeof(float)));
  const float* base = &b[i].joint[0][0];
  const __m256 segment = _mm256_set1_ps(seg);
  for (int k = 1; k <= Segments; ++k) {
    const __m256 x = _mm256_i32gather_ps(base + 2 * k, stride, 4), y = _mm256_i32gather_ps(base + 2 * k + 1, stride, 4);
    const __m256 dx = _mm256_sub_ps(x, jx[k - 1]), dy = _mm256_sub_ps(y, jy[k - 1]);
    const __m256 len = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)));
    // "Not less or equal, or unordered" is the exact opposite of the scalar test, so a NaN length
    // takes the moving branch in both paths.
    const __m256 move = _mm256_cmp_ps(len, segment, _CMP_NLE_UQ);
    // The division runs in all lanes, also where the length is 0 and 0 / 0 gives NaN. The blend
    // drops those results and keeps the joint as it was.
    jx[k] = _mm256_blendv_ps(x, _mm256_add_ps(jx[k - 1], _mm256_div_ps(_mm256_mul_ps(dx, segment), len)), move);
    jy[k] = _mm256_blendv_ps(y, _mm256_add_ps(jy[k - 1], _mm256_div_ps(_mm256_mul_ps(dy, segment), len)), move);
  }
  // AVX2 can gather but not scatter, so the lanes go through these arrays and are written back one
  // bristle at a time. Only joints 0 to Segments are stored; paint and mix settings are untouched.
  alignas(32) float xs[Segments + 1][8], ys[Segments + 1][8];
  for (int k = 0; k <= Segments; ++k) {
    _mm256_store_ps(xs[k], jx[k]);
    _mm256_store_ps(ys[k], jy[k]);
  }
  for (int l = 0; l < 8; ++l)
    for (int k = 0; k <= Segments; ++k) b[i + l].joint[k][0] = xs[k][l], b[i + l].joint[k][1] = ys[k][l];
}
#endif

template <int Segments>
void bb_update(const MTLThreadgroup& g) {
  const update_block& u = *g.args->buffer<update_block>(0);
  const float* offsets = g.args->buffer<float>(1);
  auto* b = g.args->mutableBuffer<bristle>(2);
  // The floor of a quarter unit keeps very thin or strongly scaled-down brushes from collapsing
  // into their root. Thickness 8 at scale 1 gives segments of 4.
  const float seg = std::max(u.thickness * 0.5f * u.scale, 0.25f);
  const root_frame frame = root_frame_of(u.x, u.y, u.angle, u.scale, u.noise_amp, u.noise_freq, u.phase, u.step + 1);
#if defined(__x86_64__)
  // The lane path works out its own index range from the group's position and width, which covers
  // the group only if it is a single row.
  const bool flat = g.threadsPerThreadgroup.height == 1 && g.threadsPerThreadgroup.depth == 1;
  if (kUpdateAVX2 && s_update_lanes.load(std::memory_order_relaxed) && flat) {
    const uint32_t first = uint32_t(g.position.width * g.threadsPerThreadgroup.width);
    // Cuts the last group at the count. With groups 32 wide and 50 bristles, group 1 covers 32 to
    // 49: two blocks of eight at 32 and 40, then 48 and 49 singly. A group wholly past the count
    // does nothing, as end is then not above first.
    const uint32_t end = uint32_t(std::min<size_t>(first + g.threadsPerThreadgroup.width, u.count));
    uint32_t i = first;
    for (; i + 8 <= end; i += 8) update8<Segments>(frame, offsets, b, i, seg);
    for (; i < end; ++i) update_one<Segments>(frame, offsets, b[i], i, seg);
    return;
  }
#endif
  g.forEachThread([&](uint32_t i, uint32_t, uint32_t) {
    if (i < u.count) update_one<Segments>(frame, offsets, b[i], i, seg);
  });
}

// Four channels times `scale` as bytes r, g, b, a (clamped, rounded).
uint32_t pack(const float* c, float scale) {
#if defined(__SSE2__)
  const __m128 v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(c), _mm_set1_ps(scale)), _mm_setzero_ps()),
                              _mm_set1_ps(1.0f));
  // Adding a half before truncating rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128. The clamp
  // beforehand means the two narrowing packs have nothing left to cut off.
  const __m128i n = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
  const __m128i w = _mm_packs_epi32(n, n);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
#else
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= uint32_t(std::clamp(c[k] * scale, 0.0f, 1.0f) * 255 + 0.5f) << (8 * k);
  return v;
#endif
}

template <int Segments>
void bb_buildgeo(const MTLThreadgroup& g) {
  const buildgeo_block& u = *g.args->buffer<buildgeo_block>(0);
  const bristle* b = g.args->buffer<bristle>(1);
  auto* q = g.args->mutableBuffer<quad_record>(2);
  const float flow = std::clamp(u.flow, 0.0f, 1.0f);
  // The tail thins out its paint.
  float thin[Segments];
  // With four segments and full flow the factors are 1, 0.875, 0.75 and 0.625, so even the last
  // stays above half the flow. Alpha is scaled along with the colour, which keeps the paint
  // premultiplied.
  for (int k = 0; k < Segments; ++k) thin[k] = flow * (1 - 0.5f * float(k) / float(Segments));
  g.forEachThread([&](uint32_t i, uint32_t, uint32_t) {
    if (i >= u.count) return;
    const bristle& br = b[i];
    for (int k = 0; k < Segments; ++k) {
      // Bristle i owns the records from i * Segments on, root first, so threads never write the
      // same record. The buffer must hold count * Segments of them.
      quad_record& r = q[size_t(i) * Segments + size_t(k)];
      r.x0 = br.joint[k][0], r.y0 = br.joint[k][1];
      r.x1 = br.joint[k + 1][0], r.y1 = br.joint[k + 1][1];
      r.width = u.thickness;
      r.rgba = pack(br.paint, thin[k]);
    }
  });
}

void unpremultiply(const float* p, float* out) {
  // Without alpha there is no colour to recover, so zero is returned instead of dividing. The
  // upper limit covers colours that slightly exceed their alpha.
  for (int k = 0; k < 3; ++k) out[k] = p[3] > 0 ? std::min(p[k] / p[3], 1.0f) : 0;
  out[3] = p[3];
}

// Paint `p` (premultiplied) taking up the share `r` of the sample `c`.
template <int Mode>
void mix_paint(float* p, const float4& c, float r) {
  if (p[3] <= 0) {  // a bristle without paint loads what it touches
    // The sample is taken whole, whatever the rate, because there is nothing to mix it with.
    for (int k = 0; k < 4; ++k) p[k] = c[k];
    return;
  }
  if (Mode == im_bb_mix_pigment) {
    float a[4], s[4] = {c[0], c[1], c[2], c[3]}, b[4];
    unpremultiply(p, a);
    unpremultiply(s, b);
    // Pigment mode takes a weighted geometric mean of the unpremultiplied colours: 0.25 and 1 at a
    // share of 0.5 give 0.5, where a linear mix gives 0.625. The 1e-4 floor keeps a zero channel
    // from blotting out the other: 0 with 1 at half share gives 0.01. Alpha itself mixes linearly.
    const float alpha = a[3] + (b[3] - a[3]) * r;
    for (int k = 0; k < 3; ++k)
      p[k] = std::pow(std::max(a[k], 1e-4f), 1 - r) * std::pow(std::max(b[k], 1e-4f), r) * alpha;
    p[3] = alpha;
    return;
  }
  float before[4];
  // Taken before the loop overwrites p, as the vivid mode needs the saturation the paint had
  // before mixing.
  unpremultiply(p, before);
  for (int k = 0; k < 4; ++k) p[k] += (c[k] - p[k]) * r;
  if (Mode == im_bb_mix_vivid && p[3] > 0) {
    float m[4], sc[4] = {c[0], c[1], c[2], c[3]}, smp[4], h, s, v, h0, s0, v0, h1, s1, v1;
    unpremultiply(p, m);
    unpremultiply(sc, smp);
    im_color_rgb_to_hsv(m[0], m[1], m[2], &h, &s, &v);
    im_color_rgb_to_hsv(before[0], before[1], before[2], &h0, &s0, &v0);
    im_color_rgb_to_hsv(smp[0], smp[1], smp[2], &h1, &s1, &v1);
    // Linear mixing of different hues turns greyish, so saturation is kept at least at the mix of
    // the two sources: 1 and 0.5 at a share of 0.5 give a floor of 0.75. Hue, value and alpha stay
    // those of the linear mix.
    const im_color out = im_color_hsv_to_rgb(h, std::max(s, s0 + (s1 - s0) * r), v);
    p[0] = out.r * p[3], p[1] = out.g * p[3], p[2] = out.b * p[3];
  }
}

template <int Mode>
void mix_from_tile(bristle& br, int32_t step, const float* rect, const MTLTexture& tex) {
  if (float(step) < br.mix_start) return;
  const float x = br.joint[0][0] - rect[0], y = br.joint[0][1] - rect[1];
  // The far edges are excluded, so a root on the border between two adjoining tiles belongs to one
  // of them. Past this test x and y are not negative, so the int casts below round down to the
  // texel.
  if (x < 0 || y < 0 || x >= rect[2] || y >= rect[3]) return;
  const float4 c = im_shader::read_clamped(tex, int(x), int(y));
  // Alpha this low would round to zero in eight bits. Mixing it in would only thin the paint, so
  // bare canvas leaves the bristle unchanged.
  if (c[3] < 0.5f / 255) return;
  mix_paint<Mode>(br.paint, c, br.mix_rate);
}

template <int Mode>
void bb_mixin(const MTLThreadgroup& g) {
  const mixin_block& u = *g.args->buffer<mixin_block>(0);
  auto* b = g.args->mutableBuffer<bristle>(1);
  const MTLTexture& tex = *g.args->texture(0);
  g.forEachThread([&](uint32_t i, uint32_t, uint32_t) {
    if (i < u.count) mix_from_tile<Mode>(b[i], u.step, u.rect, tex);
  });
}

// Several tiles in one dispatch: count, step, tile count n, then n
// rectangles; textures 0..n-1.
template <int Mode>
void bb_mixin_batch(const MTLThreadgroup& g) {
  const uint32_t* head = g.args->buffer<uint32_t>(0);
  // The same buffer is read as words for the header and as floats for the rectangles, which begin
  // right after the three words, four floats each.
  const float* rects = g.args->buffer<float>(0) + 3;
  auto* b = g.args->mutableBuffer<bristle>(1);
  const uint32_t n = std::min(head[2], uint32_t(im_bb_max_tiles));
  g.forEachThread([&](uint32_t i, uint32_t, uint32_t) {
    if (i >= head[0]) return;
    // Tiles are taken in order on the bristle's current paint, so a root inside two overlapping
    // rectangles mixes twice, the second time with the result of the first. Unbound textures are
    // skipped.
    for (uint32_t t = 0; t < n; ++t)
      if (g.args->texture(int(t))) mix_from_tile<Mode>(b[i], int32_t(head[1]), rects + 4 * t, *g.args->texture(int(t)));
  });
}

// The 40-byte vertex block: tile origin, tile size, transform.
struct draw_uniforms {
  float tile_origin[2];
  float tile_size[2];
  float transform[6];
};
static_assert(sizeof(draw_uniforms) == 40);

// One segment per instance, a corner of the unit quad per vertex: the
// segment's box, extended by half its width at both ends.
// (The box drawer of im_bristles_boxes places the corners with the same
// functions.)
void bb_draw_corner(const draw_uniforms& u, const quad_record& q, const float* corner, MTLVertexOut& out) {
  float x, y;
  im_bb_box_corner(u.transform, q, im_bb_box_frame(q), corner[0], corner[1], &x, &y);
  out.position = float4{x, y, 0.0f, 1.0f};
  // The varying order is a contract with bb_draw_fs: 0 and 1 are the nib coordinates, 2 to 5 the
  // colour r, g, b, a. That makes the six varyings given at registration.
  out.varyings[0] = corner[0];
  out.varyings[1] = corner[1];
  for (int k = 0; k < 4; ++k) out.varyings[2 + k] = float((q.rgba >> (8 * k)) & 0xff) / 255.0f;
}

void bb_draw_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  bb_draw_corner(*in.args->buffer<draw_uniforms>(0), in.args->buffer<quad_record>(1)[in.instanceID],
                 in.args->buffer<float>(2) + 2 * in.vertexID, out);
}

// The four corners of a segment's box at once.
void bb_draw_quad_vs(const MTLVertexIn& in, MTLVertexOut* corners) {
  const draw_uniforms& u = *in.args->buffer<draw_uniforms>(0);
  const quad_record& q = in.args->buffer<quad_record>(1)[in.instanceID];
  const float* unit = in.args->buffer<float>(2);
  // Goes through the same function as bb_draw_vs, so both give equal corners. Buffer 2 must hold
  // at least four corner pairs.
  for (int k = 0; k < 4; ++k) bb_draw_corner(u, q, unit + 2 * k, corners[k]);
}

// Nib coverage times the segment's premultiplied colour.
void bb_draw_fs(MTLFragmentSpan& s) {
  float4* nib = im_shader::scratch_row(0, s.count);
  im_shader::sample_span(s, *s.args->texture(0), im_shader::linear_clamp_sampler(), 0, nib);
  // Read at the first pixel only: all corners of a box carry the same colour, so it does not vary
  // along the span. The nib's coverage is in the first channel of the sample.
  const float4 color = s.varying4(2, 0);
  for (int k = 0; k < s.count; ++k) s.color[k] = color * nib[k][0];
}

// One key for each segment count from 0 to the maximum. Key 0 is never asked for, as the count is
// clamped to at least 1.
constexpr unsigned k_segment_keys = im_bb_max_segments + 1;

MTLFunctionDefinition kernel(const char* name, MTLKernelFunction (*make)(int32_t segments, int32_t mode)) {
  MTLFunctionDefinition d;
  d.name = name;
  d.type = MTLFunctionTypeKernel;
  d.constants = {{"bb_num_segments", MTLDataTypeInt}, {"bb_mix_mode", MTLDataTypeInt}};
  d.makeKernel = [make](const MTLFunctionConstantValues& c) {
    // The clamp keeps the count within the specialised keys and within the joints a bristle has;
    // an absent constant means one segment and mode 0.
    return make(std::clamp(c.intValue("bb_num_segments", 1), 1, im_bb_max_segments), c.intValue("bb_mix_mode", 0));
  };
  return d;
}

template <template <int> class F>
MTLKernelFunction by_segments(int32_t segments) {
  return MTLSpecialize<k_segment_keys>(unsigned(segments), [](auto k) {
    constexpr int K = int(decltype(k)::value);
    // Key 0 is still instantiated, so it is mapped to one segment; otherwise bb_buildgeo would
    // declare an array of length zero.
    return MTLKernelFunction(F<K == 0 ? 1 : K>::fn);
  });
}

template <template <int> class F>
MTLKernelFunction by_mode(int32_t mode) {
  // Modes outside the three known mix normally.
  const unsigned m = mode >= 0 && mode <= 2 ? unsigned(mode) : 0u;
  return MTLSpecialize<3>(m, [](auto k) { return MTLKernelFunction(F<int(decltype(k)::value)>::fn); });
}

// A function template cannot be passed as a template template argument, so these structs wrap each
// kernel for by_segments and by_mode.
template <int S> struct reset_fn { static constexpr auto fn = &bb_reset<S>; };
template <int S> struct update_fn { static constexpr auto fn = &bb_update<S>; };
template <int S> struct buildgeo_fn { static constexpr auto fn = &bb_buildgeo<S>; };
template <int M> struct mixin_fn { static constexpr auto fn = &bb_mixin<M>; };
template <int M> struct mixin_batch_fn { static constexpr auto fn = &bb_mixin_batch<M>; };

}  // namespace

bool im_bb_kernel_lanes(bool on) {
#if defined(__x86_64__)
  // Returns the previous setting so that a caller can put it back. Turning it on does not force
  // the lanes: bb_update also requires AVX2 and a one-row group. The flag is read once per
  // threadgroup.
  return s_update_lanes.exchange(on);
#else
  (void)on;
  return false;
#endif
}

void im_bristles_register_functions() {
  static std::once_flag once;
  // Repeated or simultaneous calls register the functions once, and a caller arriving during the
  // first registration waits until it is done.
  std::call_once(once, [] {
    MTLRegisterFunction(kernel("bb_reset", [](int32_t s, int32_t) { return by_segments<reset_fn>(s); }));
    MTLRegisterFunction(kernel("bb_update", [](int32_t s, int32_t) { return by_segments<update_fn>(s); }));
    MTLRegisterFunction(kernel("bb_buildgeo", [](int32_t s, int32_t) { return by_segments<buildgeo_fn>(s); }));
    MTLRegisterFunction(kernel("bb_mixin", [](int32_t, int32_t m) { return by_mode<mixin_fn>(m); }));
    MTLRegisterFunction(kernel("bb_mixin_batch", [](int32_t, int32_t m) { return by_mode<mixin_batch_fn>(m); }));
    MTLFunctionDefinition vs;
    vs.name = "bb_draw_vs";
    vs.type = MTLFunctionTypeVertex;
    vs.varyingCount = 6;
    vs.makeVertex = [](const MTLFunctionConstantValues&) -> MTLVertexFunction { return &bb_draw_vs; };
    vs.makeQuadVertex = [](const MTLFunctionConstantValues&) -> MTLQuadVertexFunction { return &bb_draw_quad_vs; };
    MTLRegisterFunction(vs);
    MTLRegisterFragmentFunction("bb_draw_fs", 6, bb_draw_fs, false);
  });
}
