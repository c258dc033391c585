// The eyedropper loupe drawn and read back by PIL: an opaque ring in the
// sampled colour between radius w/2 - 1 and 3w/8, a light outer edge, a
// dark inner edge, and nothing inside or outside.
#include <gtest/gtest.h>

#include <string>

#include "colorlayers/ColorSampleView.h"
#include "platform/base/im_thread.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/support/test_support.h"

namespace {

TEST(ColorSampleViewPng, ARingInTheColourOutlinedLightOutsideDarkInside) {
  im_set_main_thread();
  inkmoor_test::TempDir dir;
  auto loupe = std::make_shared<ColorSampleView>(CGRectMake(0, 0, 128, 128));
  loupe->setColor(UIColor::colorWithRed(0.2, 0.6, 0.9, 0.3));  // the ring is drawn opaque
  EXPECT_FALSE(loupe->isUserInteractionEnabled());
  const std::string png = (dir.path() / "loupe.png").string();
  ASSERT_TRUE(UIViewWritePNG(loupe, png));
  std::string out;
  const int rc = inkmoor_test::runPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGBA")
assert im.size == (128, 128), im.size
px = im.load()
def near(p, q, tol=3): return all(abs(a - b) <= tol for a, b in zip(p, q))
ring = px[64, 64 - 56]               # halfway between radius 63 and 48
assert near(ring, (51, 153, 230, 255)), ring
assert px[64, 64][3] == 0, px[64, 64]          # centre: clear
assert px[2, 2][3] == 0, px[2, 2]              # outside the circle: clear
outer, inner = px[64, 1], px[64, 16]           # the two 1-point edges
assert sum(outer[:3]) > sum(ring[:3]), (outer, ring)
assert sum(inner[:3]) < sum(ring[:3]), (inner, ring)
print("ok")
)",
                                         png, &out);
  EXPECT_EQ(rc, 0) << out;
}

}  // namespace
