#include "brushes/IMMath.h"

#include <bit>
#include <cstdint>
#include <cstdlib>

namespace {

unsigned char perm[512];

// floor(f) AND 255 for any float (not-a-number and infinities give 0).
int lattice(float f) {
  if (std::fabs(f) < 1e9f) return static_cast<int>(std::floor(f)) & 255;
  if (!std::isfinite(f)) return 0;
  float w = std::fmod(std::floor(f), 256.0f);
  if (w < 0.0f) w += 256.0f;
  return static_cast<int>(w) & 255;
}

float grad(int h, float dx, float dy) {
  float u = (h & 4) ? dy : dx;
  float v = (h & 4) ? dx : dy;
  return ((h & 1) ? -u : u) + ((h & 2) ? -2.0f * v : 2.0f * v);
}

float fade(float t) { return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f); }

float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

namespace im_math_detail {

float perlin(float x, float y) {
  int X = lattice(x), Y = lattice(y);
  float fx = x - std::floor(x), fy = y - std::floor(y);
  int A = perm[Y], B = perm[(Y + 1) & 255];
  int h00 = perm[A + X], h10 = perm[A + ((X + 1) & 255)];
  int h01 = perm[B + X], h11 = perm[B + ((X + 1) & 255)];
  float sy = fade(fy);
  float l0 = lerp(grad(h00, fx, fy), grad(h01, fx, fy - 1.0f), sy);
  float l1 = lerp(grad(h10, fx - 1.0f, fy), grad(h11, fx - 1.0f, fy - 1.0f), sy);
  return 0.507f * lerp(l0, l1, fade(fx));
}

float mirror_origin(float origin, float extent, float canvas) {
  float a = canvas - origin - extent, b = canvas - origin;
  return std::min(a, b);
}

}  // namespace im_math_detail

float IMMath::bSplineSampleArray(const NSArray& samples, float t) {
  int n = static_cast<int>(samples.count());
  auto s = [&](int i) { return samples.objectAtIndex(static_cast<size_t>(i)).floatValue(); };
  if (n <= 0) return 0.0f;
  if (!(t >= 0.0f) || n == 1) return s(0);
  float cf = std::floor(static_cast<float>(n) * t);
  int c = cf >= static_cast<float>(n - 1) ? n - 1 : (cf > 0.0f ? static_cast<int>(cf) : 0);
  float v0 = s(std::max(c - 1, 0)), v1 = s(std::min(c, n - 1));
  float v2 = s(std::min(c + 1, n - 1)), v3 = s(std::min(c + 2, n - 1));
  float x = t * static_cast<float>(n) - static_cast<float>(c);
  float x2 = x * x, x3 = x2 * x;
  float w0 = -x3 / 6.0f + x2 / 2.0f - x / 2.0f + 1.0f / 6.0f;
  float w1 = x3 / 2.0f - x2 + 2.0f / 3.0f;
  float w2 = -x3 / 2.0f + x2 / 2.0f + x / 2.0f + 1.0f / 6.0f;
  float w3 = x3 / 6.0f;
  return w0 * v0 + w1 * v1 + w2 * v2 + w3 * v3;
}

float IMMath::linearSampleValues(const float* v, int n, float t) {
  if (n <= 0) return 0.0f;
  if (n == 1 || !(t >= 0.0f)) return v[0];
  if (t > 1.0f) return v[n - 1];
  float cf = std::floor(static_cast<float>(n) * t);
  int c = cf >= static_cast<float>(n - 1) ? n - 1 : (cf > 0.0f ? static_cast<int>(cf) : 0);
  float v0 = v[std::min(c, n - 1)], v1 = v[std::min(c + 1, n - 1)];
  return v0 + (v1 - v0) * (t * static_cast<float>(n) - static_cast<float>(c));
}

bool IMMath::isPow2(unsigned n) { return (n & (n - 1)) == 0; }

unsigned IMMath::nextPow2(unsigned n) {
  if (n == 0) return 0;
  return n > (1u << 31) ? 0 : std::bit_ceil(n);
}

unsigned IMMath::nextPow2(unsigned n, unsigned m) { return (n + m - 1) & ~(m - 1); }

unsigned IMMath::mipsForWidth(unsigned width, unsigned height) {
  unsigned m = std::max(width, height);
  return m ? static_cast<unsigned>(std::bit_width(m)) : 1;
}

void IMMath::noiseInit() {
  std::srand(0xbeeff33du);
  for (int i = 0; i < 256; ++i) perm[i] = static_cast<unsigned char>(i);
  for (int i = 0; i < 256; ++i) {
    int r = std::rand() & 255;
    std::swap(perm[i], perm[r]);
  }
  for (int i = 0; i < 256; ++i) perm[256 + i] = perm[i];
}

float IMMath::random01() {
  float r = static_cast<float>(std::rand()) * (1.0f / 2147483648.0f);
  // The largest draws round up to 1 in single precision; keep 1 excluded.
  return r < 1.0f ? r : 0x1.fffffep-1f;
}

float IMMath::random11() {
  return 2.0f * static_cast<float>(std::rand()) * (1.0f / 2147483648.0f) - 1.0f;
}
