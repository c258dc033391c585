#include "brushes/br_rand.h"

#include <cmath>
#include <cstring>

namespace {

inline uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

uint64_t step(br_rand_s* r) {
  uint64_t s0 = r->s0, s1 = r->s1;
  uint64_t result = s0 + s1;
  uint64_t t = s1 ^ s0;
  r->s0 = rotl(s0, 55) ^ t ^ (t << 14);
  r->s1 = rotl(t, 36);
  return result;
}

}  // namespace

void br_rand_seed(br_rand_s* r, uint32_t seed) {
  if (seed == 0) seed = 2373719;
  r->s0 = static_cast<uint32_t>(seed * 0xBA5EBA11u);
  r->s1 = static_cast<uint32_t>(seed * 0x1337u);
  step(r);
  step(r);
  r->gauss_u = r->gauss_v = r->gauss_s = 0.0;
  r->gauss_has_spare = 0;
}

uint64_t br_rand_next(br_rand_s* r) { return step(r); }

int br_rand_bit(br_rand_s* r) { return static_cast<int>(step(r) & 1u); }

float br_rand_float(br_rand_s* r) {
  uint64_t bits = (UINT64_C(0x3FF) << 52) | (step(r) >> 12);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return static_cast<float>(d - 1.0);
}

float br_rand_range(br_rand_s* r, float a, float b) { return a + br_rand_float(r) * (b - a); }

float br_rand_gaussian(br_rand_s* r) {
  if (r->gauss_has_spare) {
    r->gauss_has_spare = 0;
    return static_cast<float>(r->gauss_v * std::sqrt(-2.0 * std::log(r->gauss_s) / r->gauss_s));
  }
  double u, v, s;
  do {
    u = 2.0f * br_rand_float(r) - 1.0f;
    v = 2.0f * br_rand_float(r) - 1.0f;
    s = u * u + v * v;
  } while (s >= 1.0 || s == 0.0);
  r->gauss_u = u;
  r->gauss_v = v;
  r->gauss_s = s;
  r->gauss_has_spare = 1;
  return static_cast<float>(u * std::sqrt(-2.0 * std::log(s) / s));
}
