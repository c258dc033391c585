// The gray PNG writer's file, checked by pngcheck and PIL.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cg/cg_image.h"
#include "tests/support/test_support.h"
#include "util/image.h"

namespace {

using inkmoor_test::runCommand;
using inkmoor_test::runPython;
using inkmoor_test::TempDir;

TEST(ImagePngTools, GrayPngPassesPngcheckAndOpensAsModeL) {
  TempDir dir;
  // Left half opaque black, right half clear (white once flattened).
  std::vector<uint32_t> px(40 * 20);
  for (size_t y = 0; y < 20; ++y) {
    for (size_t x = 0; x < 20; ++x) px[y * 40 + x] = 0xFF000000;
  }
  UIImageRef img = UIImage::imageWithCGImage(cg_image_from_native(px, 40, 20, false));
  std::string path = (dir / "gray.png").string();
  ASSERT_TRUE(image_write_png(img, path));

  std::string out;
  EXPECT_EQ(runCommand("pngcheck " + path, &out), 0) << out;
  EXPECT_EQ(runPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                      "print(im.mode, im.size, im.getpixel((5, 5)), im.getpixel((30, 5)))",
                      path, &out),
            0)
      << out;
  EXPECT_NE(out.find("L (40, 20) 0 255"), std::string::npos) << out;
}

}  // namespace
