// Checks against implementations nobody here wrote or that were written
// independently in Python: scipy's natural cubic spline and a plain Python
// xoroshiro128+.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "brushes/br_rand.h"
#include "brushes/curve.h"
#include "tests/support/test_support.h"

namespace {

std::vector<double> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> out;
  double v;
  while (in >> v) out.push_back(v);
  return out;
}

const char* kXoroshiro = R"(
import sys, struct
M = (1 << 64) - 1
def rotl(x, k): return ((x << k) | (x >> (64 - k))) & M
def step(s):
    s0, s1 = s
    r = (s0 + s1) & M
    t = s1 ^ s0
    s[0] = rotl(s0, 55) ^ t ^ ((t << 14) & M)
    s[1] = rotl(t, 36)
    return r
def f32(x): return struct.unpack('f', struct.pack('f', x))[0]
def uniform(s):
    d = struct.unpack('d', struct.pack('Q', (0x3FF << 52) | (step(s) >> 12)))[0]
    return f32(d - 1.0)
def seeded(seed):
    seed = seed or 2373719
    s = [(seed * 0xBA5EBA11) & 0xFFFFFFFF, (seed * 0x1337) & 0xFFFFFFFF]
    step(s); step(s)
    return s
s = seeded(int(sys.argv[1]))
print(*[step(s) for _ in range(8)])
s = seeded(int(sys.argv[1]))
print(*[repr(uniform(s)) for _ in range(8)])
import math
s = seeded(int(sys.argv[1]))
out = []
while len(out) < 6:
    while True:
        u = f32(f32(2.0 * uniform(s)) - 1.0)
        v = f32(f32(2.0 * uniform(s)) - 1.0)
        q = u * u + v * v
        if 0 < q < 1: break
    k = math.sqrt(-2.0 * math.log(q) / q)
    out += [repr(f32(u * k)), repr(f32(v * k))]
print(*out)
)";

TEST(ReferenceXoroshiro, MatchesAnIndependentPythonImplementation) {
  for (uint32_t seed : {1u, 0u, 0xba5eba11u}) {
    std::string out;
    ASSERT_EQ(inkmoor_test::runPython(kXoroshiro, std::to_string(seed), &out), 0) << out;
    std::istringstream lines(out);
    std::string raw, floats, gauss;
    std::getline(lines, raw);
    std::getline(lines, floats);
    std::getline(lines, gauss);

    br_rand_s r;
    br_rand_seed(&r, seed);
    std::istringstream rin(raw);
    for (int i = 0; i < 8; ++i) {
      unsigned long long want = 0;
      rin >> want;
      EXPECT_EQ(br_rand_next(&r), want) << "seed " << seed << " draw " << i;
    }
    br_rand_seed(&r, seed);
    auto f = numbers(floats);
    ASSERT_EQ(f.size(), 8u);
    for (double want : f) EXPECT_EQ(br_rand_float(&r), static_cast<float>(want)) << "seed " << seed;
    br_rand_seed(&r, seed);
    auto g = numbers(gauss);
    ASSERT_EQ(g.size(), 6u);
    for (double want : g) EXPECT_EQ(br_rand_gaussian(&r), static_cast<float>(want)) << "seed " << seed;
  }
}

TEST(ReferenceSpline, FivePointNaturalCurveMatchesScipy) {
  const float xs[] = {0.0f, 0.2f, 0.45f, 0.7f, 1.0f};
  const float ys[] = {0.1f, 0.6f, 0.3f, 0.8f, 0.5f};
  std::string out;
  const char* code = R"(
import numpy as np
from scipy.interpolate import CubicSpline
x = np.array([0.0, 0.2, 0.45, 0.7, 1.0], dtype=np.float32).astype(float)
y = np.array([0.1, 0.6, 0.3, 0.8, 0.5], dtype=np.float32).astype(float)
cs = CubicSpline(x, y, bc_type="natural")
q = np.linspace(0.0, 1.0, 201)
print(*[repr(float(v)) for v in np.clip(cs(q), 0.0, 1.0)])
)";
  ASSERT_EQ(inkmoor_test::runPython(code, "", &out), 0) << out;
  auto want = numbers(out);
  ASSERT_EQ(want.size(), 201u);
  curve_s* c = curve_new();
  for (int i = 0; i < 5; ++i) curve_point_add(c, xs[i], ys[i]);
  ASSERT_EQ(c->type, curve_type_natural);
  for (int i = 0; i <= 200; ++i) {
    float x = static_cast<float>(i / 200.0);
    EXPECT_NEAR(curve_evaluate(c, x), want[static_cast<size_t>(i)], 1e-5) << "x = " << x;
  }
  curve_free(c);
}

}  // namespace
