#pragma once
// The live engine's seeded random source: xoroshiro128+ (rotations 55 and
// 36, shift 14). Every device replays the same commands, so every draw must
// come out the same everywhere: a source is a plain value that tools copy
// into their walker state and consume in a fixed order.
#include <cstdint>

struct sk_rand {
  uint64_t s0, s1;
};

// A source from a 32-bit seed (0 counts as 0x3C6EF35F), advanced once.
sk_rand* sk_rand_create(uint32_t seed);
sk_rand* sk_rand_clone(const sk_rand* r);  // same position; null gives null
void sk_rand_destroy(sk_rand* r);          // must be given
// The same start state, in place (for sources kept by value).
void sk_rand_seed(sk_rand* r, uint32_t seed);
uint64_t sk_rand_next(sk_rand* r);
// The top 52 bits of one draw as a fraction in [0, 1); the conversion to
// float may round up to 1.0.
float sk_rand_float(sk_rand* r);
