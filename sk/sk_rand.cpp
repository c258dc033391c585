/*
 * Draws repeatable pseudo-random numbers from two 64-bit words: seeding fills both from one 32-bit
 * seed, and each draw goes through advance, which replaces them.
 */
#include "sk/sk_rand.h"

#include <cstring>

#include "platform/base/im_assert.h"

namespace {

// k must be 1 to 63, since a shift by 64 is undefined.
inline uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// result = s0 + s1; t = s1 ^ s0; s0 = rotl(s0, 55) ^ t ^ (t << 14); s1 = rotl(t, 36).
uint64_t advance(sk_rand* r) {
  uint64_t s0 = r->s0, s1 = r->s1;
  uint64_t result = s0 + s1;
  uint64_t t = s1 ^ s0;
  r->s0 = rotl(s0, 55) ^ t ^ (t << 14);
  r->s1 = rotl(t, 36);
  return result;
}

}  // namespace

void sk_rand_seed(sk_rand* r, uint32_t seed) {
  IM_ASSERT(r);
  // A zero seed would make both words 0, a state that advance maps to itself, so every draw would
  // be 0.
  if (seed == 0) seed = 0x3C6EF35Fu;
  // Both products modulo 2^32, widened.
  r->s0 = static_cast<uint32_t>(seed * 279470273u);
  r->s1 = static_cast<uint32_t>(seed * 48271u);
  advance(r);
}

sk_rand* sk_rand_create(uint32_t seed) {
  auto* r = new sk_rand();
  sk_rand_seed(r, seed);
  return r;
}

sk_rand* sk_rand_clone(const sk_rand* r) { return r ? new sk_rand(*r) : nullptr; }

void sk_rand_destroy(sk_rand* r) {
  IM_ASSERT(r);
  delete r;
}

uint64_t sk_rand_next(sk_rand* r) {
  IM_ASSERT(r);
  return advance(r);
}

float sk_rand_float(sk_rand* r) {
  IM_ASSERT(r);
  uint64_t bits = (uint64_t{0x3FF} << 52) | (advance(r) >> 12);  // a double in [1, 2)
  double d;
  std::memcpy(&d, &bits, sizeof d);
  // A draw of 2^63 gives the double 1.5 and so returns 0.5.
  return static_cast<float>(d - 1.0);
}
