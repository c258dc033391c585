#include "sk/sk_texgen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/base/im_assert.h"
#include "sk/sk_image.h"
#include "sk/sk_log.h"
#include "sk/sk_rand.h"

namespace {

// A pixel value: truncated like an integer conversion, held in [0, 65535],
// NaN as 0.
uint16_t to_u16(double v) { return v > 0 ? (v < 65535 ? static_cast<uint16_t>(v) : uint16_t{65535}) : uint16_t{0}; }

// [lo, hi], with NaN as lo.
float hold(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

template <class T>
T smooth(T s) {
  return s * s * (3 - 2 * s);
}

// Each disc: radius r = u N/10 + 1, grey g = low 16 bits of a draw, centre
// drawn (x then y, both again) until it lies within max((N - 1) / 2, 1) of
// the middle. A pixel at distance d from the centre keeps A = smooth(d - (r
// - 0.5)) of its value (0 inside r - 0.5, 1 from r + 0.5) and takes the rest
// from g.
void dots(std::vector<uint16_t>& px, uint32_t size, float density) {
  sk_rand rand;
  sk_rand_seed(&rand, 201527);
  const float n = static_cast<float>(size), mid = n / 2, reach = std::max((n - 1) / 2, 1.0f);
  const int count = static_cast<int>(hold(density, 0, 1) * n);
  for (int i = 0; i < count; ++i) {
    float r = sk_rand_float(&rand) * n / 10 + 1;
    float g = static_cast<float>(sk_rand_next(&rand) & 0xFFFF);
    float x, y;
    do {
      x = sk_rand_float(&rand) * (n - 2 * r) + r;
      y = sk_rand_float(&rand) * (n - 2 * r) + r;
    } while (std::hypot(x - mid, y - mid) > reach);
    int row0 = std::max(static_cast<int>(y - r), 0), col0 = std::max(static_cast<int>(x - r), 0);
    for (int row = row0; row < static_cast<int>(size) && static_cast<float>(row) < y + r + 0.5f; ++row) {
      for (int col = col0; col < static_cast<int>(size) && static_cast<float>(col) < x + r + 0.5f; ++col) {
        float d = std::hypot(static_cast<float>(col) + 0.5f - x, static_cast<float>(row) + 0.5f - y);
        float a = d < r - 0.5f ? 0.0f : d >= r + 0.5f ? 1.0f : smooth(d - (r - 0.5f));
        uint16_t& p = px[static_cast<size_t>(row) * size + static_cast<size_t>(col)];
        p = to_u16(p + (g - p) * (1 - a));
      }
    }
  }
}

// In double precision. G = 1 - (p1 + p2) / 2 (kept off 0 and 1), F = 2.5
// (6761 G - 10000) / (6761 sqrt2 G), E = erf(F). A pixel is folded into the
// first sector of an n-gon (n = sides > 2), stretched by the aspect:
// rho = sqrt(x^2 + (y / t)^2), J = 12500 sqrt2 rho / (6761 G h), and
// value = 65535 / (2E) (erf(F + J) - erf(J - F)).
void polygon(std::vector<uint16_t>& px, uint32_t size, const float* p) {
  const double h = static_cast<double>(size / 2), t = p[0];
  double g = 1 - (static_cast<double>(p[1]) + p[2]) / 2;
  if (g == 0) g = 0.000001;
  if (g == 1) g = 0.999999;
  const double f = 2.5 * (6761 * g - 10000) / (9561.497895204497 * g), e = std::erf(f);
  const int sides = static_cast<int>(hold(p[3], 0, sk_texgen_max_sides));
  const bool fold = sides > 2;
  const double half = fold ? std::numbers::pi / sides : 0;
  const double cs = fold ? std::cos(2 * half) : 1, sn = fold ? std::sin(2 * half) : 0;
  for (uint32_t j = 0; j < size; ++j) {
    for (uint32_t k = 0; k < size; ++k) {
      double x = k + 0.5 - h, y = std::fabs(j + 0.5 - h);
      if (fold) {
        for (double c = std::atan2(y, x); c > half; c -= 2 * half) {
          double rx = x * cs + y * sn, ry = y * cs - x * sn;  // by -2pi/n
          x = rx, y = ry;
        }
      }
      double rho = std::sqrt(x * x + (y / t) * (y / t));
      double jj = 17677.66952966369 * rho / (6761 * g * h);
      px[size_t{j} * size + k] = to_u16(65535 / (2 * e) * (std::erf(f + jj) - std::erf(jj - f)));
    }
  }
}

// Outer radius h, inner radius hardness h (at least 1 from size 4 on):
// full inside, none outside, 1 - smooth between.
void round(std::vector<uint16_t>& px, uint32_t size, float aspect, float hardness) {
  const float h = static_cast<float>(size / 2), outer = h;
  float inner = hardness * h;
  if (size >= 4) inner = std::max(inner, 1.0f);
  const float w = outer - inner;
  for (uint32_t j = 0; j < size; ++j) {
    float dy = static_cast<float>(j) + 0.5f - h;
    for (uint32_t k = 0; k < size; ++k) {
      float dx = static_cast<float>(k) + 0.5f - h;
      float rho = std::sqrt(dx * dx + (dy / aspect) * (dy / aspect));
      double v = rho < inner ? 65535.0 : rho > outer ? 0.0 : (1 - smooth((rho - inner) / w)) * 65535.0f;
      px[size_t{j} * size + k] = to_u16(v);
    }
  }
}

// The falloff of one axis: 1 inside `in`, 0 from `out`, 1 - smooth between.
float falloff(float d, float in, float out) {
  return d < in ? 1.0f : d >= out ? 0.0f : 1 - smooth((d - in) / (out - in));
}

// Half-width h, half-height height h; the inner box is hardness times both.
void rect(std::vector<uint16_t>& px, uint32_t size, float height, float hardness) {
  const float h = static_cast<float>(size / 2), v = height * h;
  const float ix = std::min(h, hardness * h), iy = std::min(v, hardness * v);
  for (uint32_t j = 0; j < size; ++j) {
    float dy = std::fabs(static_cast<float>(j) + 0.5f - h);
    float vertical = falloff(dy, iy, v);
    for (uint32_t k = 0; k < size; ++k) {
      float dx = std::fabs(static_cast<float>(k) + 0.5f - h);
      bool outside = dx > h || dy > v;
      px[size_t{j} * size + k] = outside ? 0 : to_u16(vertical * falloff(dx, ix, h) * 65535.0f);
    }
  }
}

}  // namespace

std::vector<uint16_t> sk__texgen_bits(const sk_texgen_params& params, uint32_t size) {
  IM_ASSERT(params.kind != sk_texgen_none && "0");
  IM_ASSERT(size > 0);
  if (params.kind > sk_texgen_rect) return {};
  std::vector<uint16_t> px(size_t{size} * size, 0);
  switch (params.kind) {
    case sk_texgen_dots: dots(px, size, params.p[0]); break;
    case sk_texgen_polygon: polygon(px, size, params.p); break;
    case sk_texgen_round: round(px, size, params.p[0], params.p[1]); break;
    default: rect(px, size, params.p[0], params.p[1]); break;
  }
  return px;
}

sk_image_s* sk_texgen_run(sk_device_s* device, const sk_texgen_params& params, uint32_t size) {
  sk_log(1, "Running texgen for size %d\n", static_cast<int>(size));
  std::vector<uint16_t> px = sk__texgen_bits(params, size);
  if (px.empty()) return nullptr;
  return sk_image_create_r16(device, size, size, px.data());
}
