#pragma once
// The brush engine's own random source: xoroshiro128+ with a cached pair for
// Gaussian draws. Each holder (a brush, a pen, the stroke parameters) owns
// its state, so a stroke redrawn from the same seed gives the same marks.
#include <cstdint>

struct br_rand_s {
  uint64_t s0;
  uint64_t s1;
  double gauss_u;
  double gauss_v;
  double gauss_s;
  int32_t gauss_has_spare;
};

// Seed 0 is replaced by 2373719.
void br_rand_seed(br_rand_s* r, uint32_t seed);
// s0 + s1, then one step.
uint64_t br_rand_next(br_rand_s* r);
// The lowest bit of s0 + s1, then one step.
int br_rand_bit(br_rand_s* r);
// 0..1 from the top 52 bits; values within 2^-25 of 1 round to 1.0f.
float br_rand_float(br_rand_s* r);
// a + f · (b − a).
float br_rand_range(br_rand_s* r, float a, float b);
// Standard normal, polar method; the second value of each pair comes from
// the cache without stepping the generator.
float br_rand_gaussian(br_rand_s* r);
