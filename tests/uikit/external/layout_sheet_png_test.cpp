// A sheet of layout containers (coloured boxes, margins visible) rendered
// to PNG; PIL opens it and finds each box's colour at its centre. The file
// stays in the build folder (tests-output/layout-sheet.png) for a person to
// look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/uikit/LayoutView.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/support/test_support.h"

namespace {

using namespace inkmoor_test;

std::shared_ptr<UIColor> hue(int i) {
  static const float colours[][3] = {{1.0f, 0.2f, 0.2f}, {0.2f, 0.6f, 0.2f}, {0.2f, 0.4f, 1.0f},
                                     {1.0f, 0.8f, 0.0f}, {0.6f, 0.2f, 0.8f}, {0.0f, 0.6f, 0.6f}};
  const float* c = colours[i % 6];
  return UIColor::colorWithRed(c[0], c[1], c[2], 1);
}

std::shared_ptr<LayoutView> panel(LayoutMode mode, CGRect frame, int boxes) {
  auto box = std::make_shared<LayoutView>(frame);
  box->setMode(mode);
  box->setMargins({8, 8, 8, 8});
  box->setHSpacing(6);
  box->setVSpacing(6);
  box->setBackgroundColor(UIColor::colorWithRed(0.85, 0.85, 0.85, 1));
  for (int i = 0; i < boxes; i++) {
    auto v = UIView::make(CGRectMake(0, 0, 30 + 6 * (i % 3), 20 + 4 * (i % 2)));
    v->setBackgroundColor(hue(i));
    box->addSubview(v);
  }
  return box;
}

TEST(LayoutSheet, RendersEveryModeAndPilFindsTheBoxes) {
  auto sheet = UIView::make(CGRectMake(0, 0, 480, 330));
  sheet->setBackgroundColor(UIColor::colorWithRed(1, 1, 1, 1));
  auto grid = panel(LayoutMode::Grid, CGRectZero, 6);
  grid->setColumns(3);
  auto stretch = panel(LayoutMode::Vertical, CGRectZero, 2);
  stretch->setOptions(stretch->subviews()[0], {.hStretch = true, .vStretch = true, .vWeight = 1});
  stretch->setOptions(stretch->subviews()[1], {.hStretch = true, .vStretch = true, .vWeight = 3});
  int i = 0;
  for (auto& p : {panel(LayoutMode::Vertical, CGRectZero, 3), panel(LayoutMode::Horizontal, CGRectZero, 3),
                  panel(LayoutMode::Stack, CGRectZero, 2), panel(LayoutMode::Flow, CGRectZero, 7), grid, stretch}) {
    p->setFrame(CGRectMake(10 + 156 * (i % 3), 10 + 160 * (i / 3), 146, 150));
    sheet->addSubview(p);
    i++;
  }
  std::ostringstream expected, points;
  for (auto& p : sheet->subviews()) {
    p->layoutIfNeeded();
    auto top = p->subviews().back();  // drawn last: its centre shows its own colour
    CGRect f = top->frame();
    CGPoint c = p->convertPointToView({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2}, sheet);
    CGFloat r, g, b, a;
    top->backgroundColor()->getRed(&r, &g, &b, &a);
    points << static_cast<int>(c.x) << "," << static_cast<int>(c.y) << ";";
    expected << "(" << static_cast<int>(r * 255 + 0.5) << ", " << static_cast<int>(g * 255 + 0.5) << ", "
             << static_cast<int>(b * 255 + 0.5) << ")\n";
  }
  std::filesystem::path out = std::filesystem::path(INKMOOR_BINARY_DIR) / "tests-output";
  std::filesystem::create_directories(out);
  std::string path = (out / "layout-sheet.png").string();
  ASSERT_TRUE(UIViewWritePNG(sheet, path));
  std::string printed;
  int rc = runPython(
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGB')\n"
      "assert im.size == (480, 330), im.size\n"
      "for p in sys.argv[2].split(';')[:-1]:\n"
      "    x, y = map(int, p.split(','))\n"
      "    print(im.getpixel((x, y)))\n",
      path + " '" + points.str() + "'", &printed);
  ASSERT_EQ(rc, 0) << printed;
  EXPECT_EQ(printed, expected.str());
}

}  // namespace
