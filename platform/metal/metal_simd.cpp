#include "platform/metal/metal_simd.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>

uint16_t mtl_float_to_half(float f) {
  uint32_t x;
  std::memcpy(&x, &f, 4);
  uint32_t sign = (x >> 16) & 0x8000u;
  uint32_t ax = x & 0x7FFFFFFFu;
  if (ax >= 0x7F800000u) {  // infinity or NaN
    return static_cast<uint16_t>(sign | 0x7C00u | (ax > 0x7F800000u ? 0x200u : 0u));
  }
  if (ax >= 0x477FF000u) return static_cast<uint16_t>(sign | 0x7C00u);  // rounds to infinity
  if (ax < 0x38800000u) {
    // Subnormal half (or zero): scale so the result lands in the integer part.
    float a;
    std::memcpy(&a, &ax, 4);
    float scaled = a * 16777216.0f;  // 2^24: one unit = smallest half subnormal
    uint32_t m = static_cast<uint32_t>(std::nearbyint(scaled));
    return static_cast<uint16_t>(sign | m);
  }
  // Normal: rebias exponent, round mantissa to nearest even.
  uint32_t mant = ax & 0x7FFFFFu;
  uint32_t exp = (ax >> 23) - 127 + 15;
  uint32_t h = (exp << 10) | (mant >> 13);
  uint32_t rest = mant & 0x1FFFu;
  if (rest > 0x1000u || (rest == 0x1000u && (h & 1u))) ++h;
  return static_cast<uint16_t>(sign | h);
}

float mtl_half_to_float(uint16_t h) {
  uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
  uint32_t exp = (h >> 10) & 0x1Fu;
  uint32_t mant = h & 0x3FFu;
  uint32_t x;
  if (exp == 0) {
    float v = static_cast<float>(mant) * (1.0f / 16777216.0f);
    std::memcpy(&x, &v, 4);
    x |= sign;
  } else if (exp == 31) {
    x = sign | 0x7F800000u | (mant << 13);
  } else {
    x = sign | ((exp + 112) << 23) | (mant << 13);
  }
  float f;
  std::memcpy(&f, &x, 4);
  return f;
}

float mtl_srgb_to_linear(float c) {
  if (c <= 0.04045f) return c / 12.92f;
  return static_cast<float>(std::pow((static_cast<double>(c) + 0.055) / 1.055, 2.4));
}

float mtl_linear_to_srgb(float c) {
  if (c <= 0.0031308f) return c * 12.92f;
  return static_cast<float>(1.055 * std::pow(static_cast<double>(c), 1.0 / 2.4) - 0.055);
}

namespace {

struct SrgbTables {
  std::array<float, 256> decode;
  // thresholds[k]: smallest linear value that encodes to k + 1.
  std::array<float, 256> thresholds;
  // first code whose threshold lies in bucket b of [0, 1].
  static constexpr int kBuckets = 4096;
  std::array<uint8_t, kBuckets + 1> start;

  SrgbTables() {
    for (int i = 0; i < 256; ++i) decode[i] = mtl_srgb_to_linear(static_cast<float>(i) / 255.0f);
    for (int k = 0; k < 255; ++k) {
      // Exact boundary of round(255 * encode(x)) between codes k and k+1,
      // refined on floats so that the table agrees with direct computation.
      double target = (k + 0.5) / 255.0;
      double lin = target <= 0.04045 ? target / 12.92 : std::pow((target + 0.055) / 1.055, 2.4);
      float t = static_cast<float>(lin);
      auto code = [](float v) {
        return static_cast<int>(std::floor(mtl_linear_to_srgb(v) * 255.0f + 0.5f));
      };
      while (code(t) > k) t = std::nextafter(t, 0.0f);
      while (code(t) <= k) t = std::nextafter(t, 2.0f);
      thresholds[k] = t;
    }
    thresholds[255] = 2.0f;
    int k = 0;
    for (int b = 0; b <= kBuckets; ++b) {
      float v = static_cast<float>(b) / kBuckets;
      while (k < 255 && thresholds[k] <= v) ++k;
      start[b] = static_cast<uint8_t>(k);
    }
  }
};

const SrgbTables& tables() {
  static const SrgbTables t;
  return t;
}

}  // namespace

uint8_t mtl_linear_to_srgb8(float c) {
  const SrgbTables& t = tables();
  if (!(c > 0.0f)) return 0;
  if (c >= 1.0f) return 255;
  int b = static_cast<int>(c * SrgbTables::kBuckets);
  int k = t.start[b];
  while (c >= t.thresholds[k]) ++k;
  return static_cast<uint8_t>(k);
}

float mtl_srgb8_to_linear(uint8_t v) { return tables().decode[v]; }

bool mtl_cpu_has_avx2() {
#if defined(__x86_64__)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

bool mtl_cpu_has_avx512bw() {
#if defined(__x86_64__)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
  }();
  return has;
#else
  return false;
#endif
}

bool mtl_cpu_has_f16c() {
#if defined(__x86_64__)
  // CPUID leaf 1, ECX bit 29: not every compiler's __builtin_cpu_supports
  // knows the name.
  static const bool has = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & (1u << 29)) != 0 && mtl_cpu_has_avx2();
  }();
  return has;
#else
  return false;
#endif
}
