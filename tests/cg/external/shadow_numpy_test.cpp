// A blurred shadow against numpy: the shadow of a square, alone beside the
// shape, is the square's coverage moved by the offset and convolved with a
// Gaussian of deviation blur / 2, within ten levels in 255.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/cg/cg_bitmap_context.h"
#include "tests/support/test_support.h"

namespace {

TEST(ShadowNumpy, BlurIsCloseToAGaussianOfHalfTheBlur) {
  for (double blur : {4.0, 8.0, 13.0}) {
    inkmoor_test::TempDir dir;
    auto c = CGBitmapContextCreate(nullptr, 120, 60, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGContextSetShadowWithColor(c, CGSizeMake(50, 0), blur, CGColorCreateGenericRGB(0, 0, 0, 1));
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(10, 20, 20, 20));
    std::ofstream(dir / "out.raw", std::ios::binary)
        .write(static_cast<const char*>(CGBitmapContextGetData(c)), std::streamsize(120 * 60 * 4));
    std::string out;
    const int rc = inkmoor_test::runPython(R"(
import sys, numpy as np
d, blur = sys.argv[1], float(sys.argv[2])
alpha = np.fromfile(d + "/out.raw", np.uint8).reshape(60, 120, 4)[:, :, 3] / 255.0
hard = np.zeros((60, 120)); hard[20:40, 60:80] = 1.0  # the square moved 50 to the right
sigma = blur / 2
x = np.arange(-int(4 * sigma) - 1, int(4 * sigma) + 2)
k = np.exp(-x * x / (2 * sigma * sigma)); k /= k.sum()
soft = np.apply_along_axis(lambda r: np.convolve(r, k, "same"), 1, hard)
soft = np.apply_along_axis(lambda col: np.convolve(col, k, "same"), 0, soft)
region = alpha[:, 45:], soft[:, 45:]  # beside the shape
err = np.abs(region[0] - region[1]).max()
assert err < 0.04, err  # ten levels in 255
assert abs(region[0].sum() - 400) < 8, region[0].sum()
print("ok", err)
)",
                                           dir.path().string() + " " + std::to_string(blur), &out);
    EXPECT_EQ(rc, 0) << "blur " << blur << ": " << out;
  }
}

}  // namespace
