// The theme's popover look at scale 2: the background and the four arrow
// images written as PNG and read back with PIL, pixel by pixel at the
// shapes' insides, outsides and corners.
#include <gtest/gtest.h>

#include <filesystem>

#include "panels/IMStyle.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPopoverContainerLook.h"
#include "tests/support/test_support.h"

namespace {

using namespace inkmoor_test;

TEST(PopoverLookPng, ImagesMatchTheirShapes) {
  im_set_main_thread();
  im_device_set_profile(im_device_pad_pro());  // scale 2
  IMStyle::setColor(UIColor::colorWithRed(0, 0, 1, 1), kIMStyleBodyBg);
  IMStyle::setColor(UIColor::colorWithRed(0, 0, 1, 1), kIMStyleNavbarBg);
  IMStyle::applyGlobalAppearances();
  auto& look = UIPopoverContainerLook::defaultLook();
  TempDir dir;
  std::string args;
  for (auto [name, image] : {std::pair{"bg", look.backgroundImage}, std::pair{"up", look.arrowUpImage},
                             std::pair{"down", look.arrowDownImage}, std::pair{"left", look.arrowLeftImage},
                             std::pair{"right", look.arrowRightImage}}) {
    ASSERT_TRUE(image) << name;
    std::string path = (dir / (std::string(name) + ".png")).string();
    ASSERT_TRUE(ns_data_write_to_file(UIImagePNGRepresentation(image), path, true));
    args += path + " ";
  }
  std::string out;
  int rc = runPython(
      "import sys\n"
      "from PIL import Image\n"
      "ims = [Image.open(p).convert('RGBA') for p in sys.argv[1:]]\n"
      "a = lambda im, x, y: im.getpixel((x, y))[3]\n"
      "bg, up, down, left, right = ims\n"
      "print(bg.size, up.size, down.size, left.size, right.size)\n"
      // background: inside the rounded rectangle 85 % blue, outside clear, corners rounded
      "print(bg.getpixel((62, 62)), a(bg, 10, 10), a(bg, 24, 62), a(bg, 23, 62), a(bg, 24, 24), a(bg, 98, 62))\n"
      // arrows: the tip's side and the base's middle are filled, the other corners clear
      "print(a(up, 18, 2), a(up, 18, 26), a(up, 1, 1), a(up, 34, 1))\n"
      "print(a(down, 18, 25), a(down, 18, 1), a(down, 1, 26), a(down, 34, 26))\n"
      "print(a(left, 2, 18), a(left, 26, 18), a(left, 1, 1), a(left, 1, 34))\n"
      "print(a(right, 25, 18), a(right, 1, 18), a(right, 26, 1), a(right, 26, 34))\n",
      args, &out);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out,
            "(124, 124) (36, 28) (36, 28) (28, 36) (28, 36)\n"
            "(0, 0, 255, 217) 0 217 0 0 217\n"
            "217 217 0 0\n"
            "217 217 0 0\n"
            "217 217 0 0\n"
            "217 217 0 0\n");
  im_device_reset_profile();
}

}  // namespace
