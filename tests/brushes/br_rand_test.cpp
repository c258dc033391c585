#include <gtest/gtest.h>

#include <cmath>

#include "brushes/br_rand.h"

namespace {

TEST(BrRand, ZeroSeedIsReplaced) {
  br_rand_s a, b, c;
  br_rand_seed(&a, 0);
  br_rand_seed(&b, 2373719);
  br_rand_seed(&c, 1);
  EXPECT_EQ(a.s0, b.s0);
  EXPECT_EQ(a.s1, b.s1);
  EXPECT_NE(a.s0, c.s0);
}

TEST(BrRand, SecondGaussianOfAPairComesFromTheCache) {
  br_rand_s r;
  br_rand_seed(&r, 42);
  float g1 = br_rand_gaussian(&r);
  uint64_t s0 = r.s0, s1 = r.s1;
  ASSERT_EQ(r.gauss_has_spare, 1);
  float g2 = br_rand_gaussian(&r);
  EXPECT_EQ(r.s0, s0);
  EXPECT_EQ(r.s1, s1);
  EXPECT_EQ(r.gauss_has_spare, 0);
  double k = std::sqrt(-2.0 * std::log(r.gauss_s) / r.gauss_s);
  EXPECT_FLOAT_EQ(g1, static_cast<float>(r.gauss_u * k));
  EXPECT_FLOAT_EQ(g2, static_cast<float>(r.gauss_v * k));
  br_rand_gaussian(&r);
  EXPECT_NE(r.s0, s0);  // a new pair steps again
}

TEST(BrRand, DrawsStayInRangeWithPlausibleMoments) {
  br_rand_s r;
  br_rand_seed(&r, 7);
  double sum = 0, sum2 = 0, gsum = 0, gsum2 = 0;
  int bits = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    float f = br_rand_float(&r);
    ASSERT_GE(f, 0.0f);
    ASSERT_LE(f, 1.0f);
    sum += f;
    sum2 += f * f;
    float g = br_rand_range(&r, -3.0f, 5.0f);
    ASSERT_GE(g, -3.0f);
    ASSERT_LE(g, 5.0f);
    bits += br_rand_bit(&r);
    float z = br_rand_gaussian(&r);
    gsum += z;
    gsum2 += z * z;
  }
  EXPECT_NEAR(sum / n, 0.5, 0.01);
  EXPECT_NEAR(sum2 / n - 0.25, 1.0 / 12.0, 0.01);
  EXPECT_NEAR(bits / double(n), 0.5, 0.02);
  EXPECT_NEAR(gsum / n, 0.0, 0.03);
  EXPECT_NEAR(gsum2 / n, 1.0, 0.05);
}

TEST(BrRand, SameSeedSameSequence) {
  br_rand_s a, b;
  br_rand_seed(&a, 0xba5eba11);
  br_rand_seed(&b, 0xba5eba11);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(br_rand_next(&a), br_rand_next(&b));
}

}  // namespace
