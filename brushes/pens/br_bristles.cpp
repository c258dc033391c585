/*
 * Simulates a brush as a set of bristles, each a chain of points trailing behind a root. After
 * bb_new and the setters, bb_load chooses the colours, bb_move_to starts a stroke and bb_stroke_to
 * advances it: roots move, chains follow, colours mix with the canvas and the dabs go out through
 * the stamp callback. All state lives in bb_s, including the step counter that tells the first
 * move from later ones.
 */
#include "brushes/pens/br_bristles.h"

#include <stb/stb_perlin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/base/im_assert.h"

namespace {

constexpr float kTwoPow31 = 4.656612873077393e-10f;  // 2^-31

// Covers 0 to 1 where RAND_MAX is 2^31 − 1; rounding to float can yield exactly 1.
float frand() { return float(std::rand()) * kTwoPow31; }

float bristle_clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

void* alloc_zeroed(size_t count, size_t size) {
  void* p = std::calloc(count, size);
  IM_ASSERT(p);
  return p;
}

// Places each root by rotating its offset by angle, scaling it and adding the brush position. As
// angle is the heading plus 90°, the first offset runs across the stroke and the second along it.
void update_roots(bb_s* bb) {
  const float s = std::sin(bb->angle) * bb->scale, c = std::cos(bb->angle) * bb->scale;
  for (int i = 0; i < bb->count; ++i) {
    const float ox = bb->offsets[2 * i], oy = bb->offsets[2 * i + 1];
    // The step moves through the noise over time while i selects a separate row, so neighbouring
    // bristles drift differently.
    const float n = stb_perlin_noise3(bb->noise_freq * float(bb->step) + bb->noise_seed, bb->noise_seed + float(i), 0,
                                      0, 0, 0);
    const double u = double(ox) + double(bb->noise_amp) * (double(n) - 0.5);
    bb->roots[2 * i] = float(bb->x + u * c - oy * s);
    bb->roots[2 * i + 1] = float(bb->y + u * s + oy * c);
  }
}

// Segment 0 on the root; each later point dragged behind the one before it.
void drag_segments(bb_bristle_s& b, const float* root) {
  b.points[0] = root[0];
  b.points[1] = root[1];
  for (int j = 1; j < b.segments; ++j) {
    const float dx = b.points[2 * j - 2] - b.points[2 * j], dy = b.points[2 * j - 1] - b.points[2 * j + 1];
    const float d = std::hypot(dx, dy);
    // Acts only when the link is stretched: a point 10 units from its leader with rest length 4 is
    // pulled to 4 units away, while a nearer one stays put. Rest lengths are at least 1, so d
    // cannot be 0 in the division.
    if (d > b.rest[j]) {
      b.points[2 * j] = b.points[2 * j - 2] - dx / d * b.rest[j];
      b.points[2 * j + 1] = b.points[2 * j - 1] - dy / d * b.rest[j];
    }
  }
}

// Samples of the canvas at the roots (transparent without a sampler).
float* sample_roots(bb_s* bb) {
  // Four floats per bristle; the caller frees the array.
  float* samples = static_cast<float*>(alloc_zeroed(size_t(bb->count) * 4, sizeof(float)));
  if (bb->sample) bb->sample(bb->user, bb->count, bb->roots, samples);
  return samples;
}

void first_step(bb_s* bb) {
  // There is no trail to drag yet, so each chain starts collapsed on its root.
  for (int i = 0; i < bb->count; ++i) {
    bb_bristle_s& b = bb->bristles[i];
    for (int j = 0; j < b.segments; ++j) {
      b.points[2 * j] = bb->roots[2 * i];
      b.points[2 * j + 1] = bb->roots[2 * i + 1];
    }
  }
  // Canvas colours wait until now because the roots must first be at the stroke's start.
  if (!bb->load_from_canvas) return;
  float* samples = sample_roots(bb);
  for (int i = 0; i < bb->count; ++i)
    for (int k = 0; k < 4; ++k) bb->bristles[i].color[k] = samples[4 * i + k];
  std::free(samples);
}

void pick_up(bb_s* bb) {
  float* samples = sample_roots(bb);
  for (int i = 0; i < bb->count; ++i) {
    const float* sample = samples + 4 * i;
    // A bristle mixes only over canvas whose alpha exceeds the threshold, and only once the step
    // count has passed its own mix_start.
    if (!(sample[3] > bb->threshold) || bb->mix_start[i] >= bb->step) continue;
    bb_bristle_s& b = bb->bristles[i];
    // Moves part of the way to the sample: colour 0.2, sample 0.8 and mix 0.1 give 0.26.
    for (int k = 0; k < 4; ++k) b.color[k] += (sample[k] - b.color[k]) * b.mix;
  }
  std::free(samples);
}

void emit_bristle(bb_s* bb) {
  float* out = bb->output;
  for (int i = 0; i < bb->count; ++i) {
    const bb_bristle_s& b = bb->bristles[i];
    for (int j = 0; j < b.segments; ++j) {
      // One dab is x, y, radius, then red, green, blue and alpha. The widths are diameters, hence
      // the half.
      const float dab[7] = {b.points[2 * j], b.points[2 * j + 1], b.widths[j] * 0.5f, b.color[0], b.color[1],
                            b.color[2], b.color[3] * bb->alpha};
      std::copy(dab, dab + 7, out);
      out += 7;
    }
  }
  if (bb->stamp) bb->stamp(bb->user, bb->total, bb->output);
}

}  // namespace

bb_s* bb_new(int32_t count, float size, float length, float thickness) {
  // Zeroed memory leaves the callbacks null, step and total at 0 and load_from_canvas off.
  bb_s* bb = static_cast<bb_s*>(alloc_zeroed(1, sizeof(bb_s)));
  bb->count = std::max(count, 1);
  bb->alpha = 1;
  bb->scale = 1;
  bb->mix_rate = 0.01f;
  bb->noise_amp = 4;
  bb->noise_freq = 0.04f;
  bb->threshold = 0.125f;
  bb->size = size;
  bb->noise_seed = float(std::rand() % 1000);
  const int n = std::max(int(std::lround(length)), 3);
  // Widths fall to half the thickness at the far end: length 4 and thickness 8 give g = 1 and
  // widths 8, 7, 6, 5, 4, with rest lengths 4, 3, 3, 2, 2.
  const float g = thickness / float(n) * 0.5f;
  bb->bristles = static_cast<bb_bristle_s*>(alloc_zeroed(size_t(bb->count), sizeof(bb_bristle_s)));
  bb->mix_start = static_cast<int32_t*>(alloc_zeroed(size_t(bb->count), sizeof(int32_t)));
  bb->offsets = static_cast<float*>(alloc_zeroed(size_t(bb->count) * 2, sizeof(float)));
  bb->roots = static_cast<float*>(alloc_zeroed(size_t(bb->count) * 2, sizeof(float)));
  for (int i = 0; i < bb->count; ++i) {
    bb_bristle_s& b = bb->bristles[i];
    b.color[3] = 1;
    b.segments = n + 1;
    b.rest = static_cast<float*>(alloc_zeroed(size_t(b.segments), sizeof(float)));
    b.points = static_cast<float*>(alloc_zeroed(size_t(b.segments) * 2, sizeof(float)));
    b.widths = static_cast<float*>(alloc_zeroed(size_t(b.segments), sizeof(float)));
    for (int j = 0; j < b.segments; ++j) {
      b.widths[j] = std::max(thickness - float(j) * g, 0.1f);
      b.rest[j] = std::max(std::trunc(b.widths[j] * 0.5f), 1.0f);
    }
    bb->offsets[2 * i] = (frand() - 0.5f) * size;
    bb->offsets[2 * i + 1] = (frand() - 0.5f) * size;
    bb->total += b.segments;
  }
  // total is complete only after the loop, and emit_bristle writes exactly seven floats for each
  // of these segments.
  bb->output = static_cast<float*>(alloc_zeroed(size_t(bb->total) * 7, sizeof(float)));
  update_roots(bb);
  return bb;
}

void bb_free(bb_s* bb) {
  if (!bb) return;
  // The arrays inside the bristles must go before the array that holds them.
  for (int i = 0; i < bb->count; ++i) {
    std::free(bb->bristles[i].rest);
    std::free(bb->bristles[i].points);
    std::free(bb->bristles[i].widths);
  }
  std::free(bb->bristles);
  std::free(bb->mix_start);
  std::free(bb->offsets);
  std::free(bb->roots);
  std::free(bb->output);
  std::free(bb);
}

void bb_set_callbacks(bb_s* bb, bb_sample_cb sample, bb_stamp_cb stamp, void* user) {
  IM_ASSERT(bb);
  bb->sample = sample;
  bb->stamp = stamp;
  bb->user = user;
}

void bb_set_jitter(bb_s* bb, float aspectX, float aspectY, float brightness, float hue) {
  IM_ASSERT(bb);
  // These two are only stored and take effect in the next bb_load, so set the jitter before
  // loading a colour.
  bb->jitter_brightness = brightness;
  bb->jitter_hue = hue;
  for (int i = 0; i < bb->count; ++i) {
    float u, v;
    // Redraws until the pair falls within a circle of radius 0.5, which gives an even spread. Size
    // 20 with aspects 1 and 0.5 makes an ellipse 20 by 10. The roots pick up the new offsets at
    // the next move.
    do {
      u = frand() - 0.5f;
      v = frand() - 0.5f;
    } while (u * u + v * v > 0.25f);
    bb->offsets[2 * i] = u * bb->size * aspectX;
    bb->offsets[2 * i + 1] = v * bb->size * aspectY;
  }
}

void bb_set_mix(bb_s* bb, int32_t start, float jitter, float rate) {
  IM_ASSERT(bb);
  bb->mix_rate = rate;
  const int32_t j = int32_t(float(start) * jitter);
  for (int i = 0; i < bb->count; ++i) {
    // Start 100 with jitter 0.25 gives j = 25 and starts from 75 to 99. The test keeps rand() % j
    // from dividing by zero.
    bb->mix_start[i] = start - j + (j != 0 ? std::rand() % j : 0);
    // Each bristle mixes at between half and all of the rate.
    bb->bristles[i].mix = (frand() * 0.5f + 0.5f) * rate;
  }
}

void bb_set_noise(bb_s* bb, float amplitude, float frequency) {
  IM_ASSERT(bb);
  bb->noise_amp = amplitude;
  bb->noise_freq = frequency;
}

void bb_set_scale(bb_s* bb, float scale) {
  IM_ASSERT(bb);
  bb->scale = scale;
}

void bb_load_alpha(bb_s* bb, float alpha) {
  IM_ASSERT(bb);
  bb->alpha = alpha;
}

void bb_move_to(bb_s* bb, float x, float y) {
  IM_ASSERT(bb);
  bb->x = x;
  bb->y = y;
  bb->angle = 0;
  // Step 0 makes the next bb_stroke_to collapse the chains onto their roots instead of dragging
  // them from the previous stroke.
  bb->step = 0;
  update_roots(bb);
}

void bb_load(bb_s* bb, const float* color) {
  IM_ASSERT(bb);
  // A null colour means that the bristles take theirs from the canvas on the first step.
  bb->load_from_canvas = color == nullptr;
  if (!color) return;
  float h, s, v;
  argb_to_hsv(argb_pack(color[0], color[1], color[2], color[3]), &h, &s, &v);
  for (int i = 0; i < bb->count; ++i) {
    // Brightness varies by up to the jitter either way and is clamped, whereas hue wraps around.
    const float vj = bristle_clamp01(v + 2 * bb->jitter_brightness * (frand() - 0.5f));
    float hj = h + 2 * bb->jitter_hue * (frand() - 0.5f);
    while (hj < 0) hj += 1;
    while (hj > 1) hj -= 1;
    // The colour returns with alpha 1 whatever color[3] was; bb_load_alpha supplies the opacity.
    argb_unpack(argb_from_hsv(hj, s, vj), bb->bristles[i].color);
  }
}

void bb_stroke_to(bb_s* bb, float x, float y) {
  IM_ASSERT(bb);
  // A repeated position has no heading, so angle, roots and step stay as they are, but mixing and
  // stamping below still run.
  if (x != bb->x || y != bb->y) {
    bb->angle = float(std::atan2(double(y) - bb->y, double(x) - bb->x) + M_PI / 2);
    bb->x = x;
    bb->y = y;
    update_roots(bb);
    if (bb->step > 0) {
      for (int i = 0; i < bb->count; ++i) drag_segments(bb->bristles[i], bb->roots + 2 * i);
    } else {
      first_step(bb);
    }
    // Counted before pick_up, so a mix_start of 0 already allows mixing on the first step.
    bb->step++;
  }
  if (bb->mix_rate > 0) pick_up(bb);
  emit_bristle(bb);
}

uint32_t argb_pack(float r, float g, float b, float a) {
  // Truncates rather than rounds: 0.5 becomes 127, which unpacks to about 0.498.
  auto byte = [](float v) { return uint32_t(bristle_clamp01(v) * 255); };
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

void argb_unpack(uint32_t argb, float* rgba) {
  rgba[0] = float((argb >> 16) & 0xff) * (1 / 255.0f);
  rgba[1] = float((argb >> 8) & 0xff) * (1 / 255.0f);
  rgba[2] = float(argb & 0xff) * (1 / 255.0f);
  rgba[3] = float(argb >> 24) * (1 / 255.0f);
}

void argb_to_hsv(uint32_t argb, float* h, float* s, float* v) {
  float r = float((argb >> 16) & 0xff) / 255, g = float((argb >> 8) & 0xff) / 255, b = float(argb & 0xff) / 255;
  float k = 0;
  // The swaps leave the largest channel in r, and k records the hue offset they imply. Pure green
  // swaps once, giving k = −1/3 and a hue of 1/3.
  if (g < b) {
    std::swap(g, b);
    k = -1;
  }
  if (r < g) {
    std::swap(r, g);
    k = -1.0f / 3 - k;
  }
  // The tiny terms added to the divisors below make grey and black come out with hue and
  // saturation 0 instead of dividing by zero.
  const float chroma = r - std::min(g, b);
  *h = std::fabs(k + (g - b) / (6 * chroma + 1e-20f));
  *s = chroma / (r + 1e-20f);
  *v = r;
}

uint32_t argb_from_hsv(float h, float s, float v) {
  float rgb[3] = {v, v, v};
  if (s != 0) {
    const float x = h / 0.16666667f;
    const int i = int(x);
    const float f = x - float(i);
    // Hue 0.25 at full saturation and value gives x = 1.5, so row 1 with f = 0.5 yields (0.5, 1,
    // 0).
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const float table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    // Keeps the index within the six rows for hues at or beyond the ends of the range.
    const int row = std::min(std::max(i, 0), 5);
    std::copy(table[row], table[row] + 3, rgb);
  }
  return argb_pack(rgb[0], rgb[1], rgb[2], 1);
}
