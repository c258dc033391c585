#include "raster/im_selection_distance.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kInfinity = 1e20f;

// Squared distance transform of one line of n samples read and written
// `step` apart. The scratch tables hold n + 1 entries.
void transformLine(float* data, size_t step, uint32_t n, std::vector<float>& f, std::vector<uint32_t>& v,
                   std::vector<float>& z) {
  for (uint32_t q = 0; q < n; q++) f[q] = data[q * step];
  auto parabolaMeet = [&](uint32_t q, uint32_t p) {
    float fq = f[q] + float(q) * float(q), fp = f[p] + float(p) * float(p);
    return (fq - fp) / (2.0f * float(q) - 2.0f * float(p));
  };
  int k = 0;
  v[0] = 0;
  z[0] = -kInfinity;
  z[1] = kInfinity;
  for (uint32_t q = 1; q < n; q++) {
    float s = parabolaMeet(q, v[size_t(k)]);
    while (k > 0 && s <= z[size_t(k)]) {
      k--;
      s = parabolaMeet(q, v[size_t(k)]);
    }
    k++;
    v[size_t(k)] = q;
    z[size_t(k)] = s;
    z[size_t(k) + 1] = kInfinity;
  }
  k = 0;
  for (uint32_t q = 0; q < n; q++) {
    while (z[size_t(k) + 1] < float(q)) k++;
    float d = float(q) - float(v[size_t(k)]);
    data[q * step] = d * d + f[v[size_t(k)]];
  }
}

void transform2d(std::vector<float>& grid, uint32_t width, uint32_t height) {
  uint32_t longest = std::max(width, height);
  std::vector<float> f(longest + 1), z(longest + 2);
  std::vector<uint32_t> v(longest + 1);
  for (uint32_t x = 0; x < width; x++) transformLine(grid.data() + x, width, height, f, v, z);
  for (uint32_t y = 0; y < height; y++) transformLine(grid.data() + size_t(y) * width, 1, width, f, v, z);
}

}  // namespace

std::vector<float> im_selection_distance_field(const std::vector<float>& values, uint32_t width, uint32_t height) {
  size_t count = size_t(width) * size_t(height);
  std::vector<float> inside(count), outside(count);
  for (size_t i = 0; i < count; i++) {
    bool off = values[i] == 0.0f;
    inside[i] = off ? 0.0f : kInfinity;
    outside[i] = off ? kInfinity : 0.0f;
  }
  transform2d(inside, width, height);
  transform2d(outside, width, height);
  for (size_t i = 0; i < count; i++) inside[i] = std::sqrt(inside[i]) - std::sqrt(outside[i]);
  return inside;
}

float im_selection_smoothstep(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
}
