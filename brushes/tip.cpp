#include "brushes/tip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "brushes/br_rand.h"
#include "platform/base/im_assert.h"

namespace {

// A zeroed n x n buffer (one byte for n = 0, so the result is never null).
uint8_t* new_mask(unsigned n) {
  size_t bytes = static_cast<size_t>(n) * n;
  auto* mask = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
  IM_ASSERT(mask != nullptr);
  return mask;
}

// Truncates toward zero into a byte; NaN and values below 0 give 0.
uint8_t to_byte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<uint8_t>(v);
}

// The fall-off between an inner and an outer distance: 0 inside, 1 at and
// beyond the outer distance, smooth between.
float falloff(float d, float inner, float outer) {
  if (d < inner) return 0;
  if (d >= outer) return 1;
  return tip_smoothstep((d - inner) / (outer - inner));
}

// The rows (or columns) from floor(centre - radius) while below
// centre + radius + 0.5, limited to the buffer.
struct span {
  int first, end;
};
span disc_span(float centre, float radius, unsigned n) {
  float lo = std::floor(centre - radius);
  float hi = radius + centre + 0.5f;  // exclusive bound
  double first = std::max(static_cast<double>(lo), 0.0);
  double end = std::min(std::ceil(static_cast<double>(hi)), static_cast<double>(n));
  if (!(first < end)) return {0, 0};
  return {static_cast<int>(first), static_cast<int>(end)};
}

// The radius of the circle inscribed in an n-sided tip, at least 1.
float inscribed_radius(float n) { return std::max((n - 1) / 2, 1.0f); }

// A centre coordinate drawn inside [o, n - o].
float draw_coord(br_rand_s* rand, float n, float o) { return br_rand_float(rand) * (n - 2 * o) + o; }

// A centre drawn again and again until it lies in the inscribed circle.
void draw_centre(br_rand_s* rand, float n, float o, float* x, float* y) {
  const float half = inscribed_radius(n), r2 = half * half, mid = n / 2;
  do {
    *x = draw_coord(rand, n, o);
    *y = draw_coord(rand, n, o);
  } while ((*x - mid) * (*x - mid) + (*y - mid) * (*y - mid) > r2);
}

}  // namespace

float tip_smoothstep(float t) { return t * t * (3 - 2 * t); }

uint8_t* tip_generate_round(unsigned n, float radius, float aspect, float hardness) {
  uint8_t* mask = new_mask(n);
  float inner = radius * hardness < radius ? radius * hardness : radius;
  float outer = radius;
  if (n > 3) {
    inner = std::max(inner, 1.0f);
    outer = std::max(outer, 1.0f);
  }
  float c = static_cast<float>(n / 2);
  for (unsigned row = 0; row < n; row++) {
    float dy = (row + 0.5f - c) / aspect;
    for (unsigned col = 0; col < n; col++) {
      float dx = col + 0.5f - c;
      float d = std::sqrt(dx * dx + dy * dy);
      if (d > outer) continue;
      mask[row * n + col] = to_byte((1 - falloff(d, inner, outer)) * 255);
    }
  }
  return mask;
}

uint8_t* tip_generate_square(unsigned n, float half_width, float aspect, float hardness) {
  uint8_t* mask = new_mask(n);
  float r = half_width;
  float inner_x = std::min(r * hardness, r);
  float inner_y = std::min(r * aspect * hardness, r * aspect);
  if (n >= 4) {
    r = std::max(r, 1.0f);
    inner_x = std::max(inner_x, 1.0f);
    inner_y = std::max(inner_y, 1.0f);
  }
  float big_r = r * aspect;
  float c = static_cast<float>(n / 2);
  for (unsigned row = 0; row < n; row++) {
    float gy = std::fabs(row + 0.5f - c);
    float row_factor = gy < inner_y ? 1 : gy >= big_r ? 0 : 1 - tip_smoothstep((gy - inner_y) / (big_r - inner_y));
    for (unsigned col = 0; col < n; col++) {
      float gx = std::fabs(col + 0.5f - c);
      if (gx > r || gy > big_r) continue;
      mask[row * n + col] = to_byte((1 - falloff(gx, inner_x, r)) * row_factor * 255);
    }
  }
  return mask;
}

uint8_t* tip_generate_gaussian(unsigned n, int spikes, float radius, float ratio, float fade_horizontal,
                               float fade_vertical) {
  uint8_t* mask = new_mask(n);
  double f = 1.0 - (static_cast<double>(fade_horizontal) + fade_vertical) / 2;
  if (f == 0) f = 0.000001;
  if (f == 1) f = 0.999999;
  double g = (6761 * f - 10000) * 2.5 / (9561.497895204497 * f);
  double e = std::erf(g);
  double k = 17677.66952966369 / (6761 * f * radius);
  double c = static_cast<double>(n / 2);
  double w = spikes >= 3 ? M_PI / spikes : 0;
  double theta = spikes >= 3 ? -2 * M_PI / spikes : 0;
  double cos_t = std::cos(theta), sin_t = std::sin(theta);
  for (unsigned row = 0; row < n; row++) {
    for (unsigned col = 0; col < n; col++) {
      double y = std::fabs(row + 0.5 - c);
      double x = col + 0.5 - c;
      if (spikes >= 3) {
        // Fold the point into the first sector.
        for (double a = std::atan2(y, x); a > w; a -= 2 * w) {
          double xr = x * cos_t - y * sin_t;
          y = x * sin_t + y * cos_t;
          x = xr;
        }
      }
      double yr = y / ratio;
      double q = k * std::sqrt(x * x + yr * yr);
      mask[row * n + col] = to_byte((255 / (2 * e)) * (std::erf(g + q) - std::erf(q - g)));
    }
  }
  return mask;
}

uint8_t* tip_generate_bristles(unsigned n, br_rand_s* rand, float density) {
  uint8_t* mask = new_mask(n);
  float big_n = static_cast<float>(n);
  double dots = std::floor(static_cast<double>(big_n) * density);
  for (double k = 0; k < dots; k++) {
    float c = br_rand_float(rand) * big_n / 10 + 1;
    int d = static_cast<int>(br_rand_next(rand) & 0xff);
    float x, y;
    draw_centre(rand, big_n, c, &x, &y);
    span rows = disc_span(y, c, n), cols = disc_span(x, c, n);
    for (int row = rows.first; row < rows.end; row++) {
      for (int col = cols.first; col < cols.end; col++) {
        float dx = col + 0.5f - x, dy = row + 0.5f - y;
        float t = std::sqrt(dx * dx + dy * dy);
        float u = t < c - 0.5f ? 0 : t >= c + 0.5f ? 1 : tip_smoothstep(t - (c - 0.5f));
        uint8_t& z = mask[row * n + col];
        z = to_byte(z + (d - z) * (1 - u));
      }
    }
  }
  return mask;
}

uint8_t* tip_generate_dots(unsigned n, unsigned count, br_rand_s* rand, float rmin, float rmax, float gmin,
                           float gmax, float hmin, float hmax) {
  uint8_t* mask = new_mask(n);
  float big_n = static_cast<float>(n);
  float half = inscribed_radius(big_n);
  float m = std::sqrt(half * half / static_cast<float>(count));
  for (unsigned dot = 0; dot < count; dot++) {
    float o = m * rmin + br_rand_float(rand) * m * (rmax - rmin);
    float gray = (gmin + br_rand_float(rand) * (gmax - gmin)) * 255;
    float v = br_rand_float(rand);
    float x, y;
    draw_centre(rand, big_n, o, &x, &y);
    float inner = (o - 0.5f) * (hmin + (hmax - hmin) * v);
    float outer = o + 0.5f;
    double g = std::trunc(gray);
    span rows = disc_span(y, o, n), cols = disc_span(x, o, n);
    for (int row = rows.first; row < rows.end; row++) {
      for (int col = cols.first; col < cols.end; col++) {
        float dx = col - x, dy = row - y;
        float h = falloff(std::sqrt(dx * dx + dy * dy), inner, outer);
        uint8_t& z = mask[row * n + col];
        z = to_byte(z + (g - z) * (1 - h));
      }
    }
  }
  return mask;
}

uint8_t* tip_mask_hardness(unsigned n, bool round, float opacity, float hardness) {
  uint8_t* mask = new_mask(n);
  // Half sizes below one pixel (n of 1 or 2) measure in whole pixels, so no
  // distance is 0 / 0.
  float d = std::max(static_cast<float>((n - (n > 0)) / 2), 1.0f);
  float e = static_cast<float>(n / 2);
  for (unsigned row = 0; row < n; row++) {
    float u = (row - e) / d;
    for (unsigned col = 0; col < n; col++) {
      float w = (col - e) / d;
      float dist = round ? std::sqrt(u * u + w * w) : std::max(std::fabs(u), std::fabs(w));
      if (dist > 1) continue;
      mask[row * n + col] = to_byte((1 - falloff(dist, hardness, 1)) * opacity * 255);
    }
  }
  return mask;
}
