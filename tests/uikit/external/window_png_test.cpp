// The rendered window as a PNG file that PIL opens.
#include <gtest/gtest.h>

#include "platform/uikit/UIViewRenderer.h"
#include "tests/support/test_support.h"
#include "tests/uikit/view_scene.h"

using namespace inkmoor_test;

TEST(WindowPng, OpensInPilWithTheRedSquareInPlace) {
  TempDir dir;
  auto window = makeScene();
  auto red = UIView::make(CGRectMake(5, 5, 10, 10));
  red->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
  window->addSubview(red);
  std::string path = (dir.path() / "window.png").string();
  ASSERT_TRUE(UIViewWritePNG(window, path));
  std::string out;
  int rc = runPython(
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGBA')\n"
      "print(im.size, im.getpixel((5, 5)), im.getpixel((14, 14)), im.getpixel((15, 15)), im.getpixel((4, 4)))\n",
      path, &out);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out, "(240, 320) (255, 0, 0, 255) (255, 0, 0, 255) (204, 204, 204, 255) (204, 204, 204, 255)\n");
}
