// Image tips from PNG files written by PIL: each byte is the inverted
// gray of the image pixel at the same place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "brushes/tip.h"
#include "tests/support/test_support.h"

namespace {

TEST(TipImageReference, GrayAndColourPngsBecomeInvertedLuma) {
  inkmoor_test::TempDir dir;
  const char* code = R"PY(
import sys
from PIL import Image
folder = sys.argv[1]
g = Image.new("L", (32, 32))
g.putdata([(x * 8 + y) % 256 for y in range(32) for x in range(32)])
g.save(folder + "/gradient.png")
Image.new("RGB", (32, 32), (255, 0, 0)).save(folder + "/red.png")
rgba = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
for y in range(16):
    for x in range(32):
        rgba.putpixel((x, y), (0, 0, 0, 255))
rgba.save(folder + "/half.png")
)PY";
  std::string out;
  ASSERT_EQ(inkmoor_test::runPython(code, dir.path().string(), &out), 0) << out;

  uint8_t* tip = tip_mask_from_file(32, (dir / "gradient.png").string(), 1);
  ASSERT_NE(tip, nullptr);
  for (int y = 0; y < 32; y++) {
    for (int x = 0; x < 32; x++) {
      ASSERT_EQ(tip[y * 32 + x], 255 - (x * 8 + y) % 256) << x << "," << y;
    }
  }
  std::free(tip);

  tip = tip_mask_from_file(32, (dir / "red.png").string(), 1);
  EXPECT_NEAR(tip[0], 255 - 76, 1);  // luma of pure red: 0.299 * 255
  std::free(tip);

  // Transparent pixels leave the white background: no coverage.
  tip = tip_mask_from_file(32, (dir / "half.png").string(), 1);
  EXPECT_EQ(tip[5 * 32 + 7], 255);
  EXPECT_EQ(tip[20 * 32 + 7], 0);
  std::free(tip);
}

}  // namespace
