// Perlin noise against a separate Python evaluation of the same lattice
// noise, with the permutation drawn from the C library generator through
// ctypes (the generator the noise table is built from).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "brushes/IMMath.h"
#include "platform/cg/cg_geometry.h"
#include "tests/support/test_support.h"

namespace {

const char* kPerlin = R"(
import ctypes, sys
import numpy as np
libc = ctypes.CDLL("libc.so.6")
libc.srand(0xbeeff33d)
perm = list(range(256))
for i in range(256):
    r = libc.rand() & 255
    perm[i], perm[r] = perm[r], perm[i]
perm += perm
f = np.float32
def grad(h, dx, dy):
    u, v = (dy, dx) if h & 4 else (dx, dy)
    return (-u if h & 1 else u) + (f(-2) * v if h & 2 else f(2) * v)
def fade(t): return t * t * t * (t * (t * f(6) - f(15)) + f(10))
def lerp(a, b, t): return a + (b - a) * t
def noise(x, y):
    x, y = f(x), f(y)
    X, Y = int(np.floor(x)), int(np.floor(y))
    fx, fy = x - f(X), y - f(Y)
    X &= 255; Y &= 255
    A, B = perm[Y], perm[(Y + 1) & 255]
    h00, h10 = perm[A + X], perm[A + ((X + 1) & 255)]
    h01, h11 = perm[B + X], perm[B + ((X + 1) & 255)]
    sy = fade(fy)
    l0 = lerp(grad(h00, fx, fy), grad(h01, fx, fy - f(1)), sy)
    l1 = lerp(grad(h10, fx - f(1), fy), grad(h11, fx - f(1), fy - f(1)), sy)
    return f(0.507) * lerp(l0, l1, fade(fx))
pts = [float(v) for v in sys.argv[1:]]
print(*[repr(float(noise(pts[i], pts[i + 1]))) for i in range(0, len(pts), 2)])
)";

TEST(ReferenceNoise, PerlinMatchesAPythonEvaluation) {
  std::vector<CGPoint> pts;
  for (int i = 0; i < 60; ++i) pts.push_back(CGPointMake(i * 4.37 - 120.3, i * -2.91 + 33.7));
  std::ostringstream args;
  args.precision(17);
  for (const CGPoint& p : pts) args << static_cast<float>(p.x) << " " << static_cast<float>(p.y) << " ";
  std::string out;
  ASSERT_EQ(inkmoor_test::runPython(kPerlin, args.str(), &out), 0) << out;
  std::istringstream in(out);
  IMMath::noiseInit();
  int nonzero = 0;
  for (const CGPoint& p : pts) {
    double want = 0;
    ASSERT_TRUE(in >> want) << out;
    float got = IMMath::noisePerlin(p);
    EXPECT_NEAR(got, want, 1e-6) << p.x << ", " << p.y;
    nonzero += got != 0.0f;
  }
  EXPECT_GT(nonzero, 50);
}

}  // namespace
