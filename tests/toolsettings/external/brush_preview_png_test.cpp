// The picture a preset keeps of its brush, read by PIL: black on
// transparent at full opacity whatever the brush's colour and opacity,
// nothing beyond the stroke's margins plus the brush's radius, and a brush
// too large for the view drawn at half the view's height.
#include <gtest/gtest.h>

#include <string>

#include "brushes/BrushAirbrush.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/tool_table.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/metal/metal.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "tests/support/test_support.h"
#include "toolsettings/IMBrushPreview.h"

namespace {

using namespace inkmoor_test;

// The preview strokes at canvas scale 2: a stamp of size s is drawn with a
// radius of s pixels. The S-curve keeps to 0.35 H .. 0.65 H.
TEST(BrushPreviewPicture, BlackStrokeWithinTheMarginsPlusTheRadius) {
  const struct {
    CGFloat w, h;
    float size;
    float margin;  // the stroke runs from the margin to w - margin
    float radius;  // of the stamp as drawn
  } cases[] = {
      {300, 400, 10, 10, 10},
      {300, 400, 60, 30, 60},
      {600, 80, 100, 60, 40},  // above half the height: drawn at size 40
  };
  TempDir dir;
  auto brush = std::make_shared<BrushAirbrush>("Brush");
  brush->settings()->setFlow(1);
  brush->settings()->setOpacity(0.3f);
  Brush::sharedSelect(brush);
  tool_set_current_color(UIColor::colorWithRed(0.2, 0.9, 0.4, 1));
  std::string args;
  for (const auto& c : cases) {
    auto preview = IMBrushPreview::make(CGRectMake(0, 0, c.w, c.h));
    preview->setContentScaleFactor(1);
    preview->layoutSubviews();
    brush->settings()->setSize(c.size);
    const std::string path = (dir / ("preview-" + std::to_string(int(c.size)) + ".png")).string();
    ASSERT_TRUE(ns_data_write_to_file(UIImagePNGRepresentation(preview->imageForPreview()).bytes(), path, true));
    EXPECT_EQ(brush->settings()->size(), c.size);
    const float h = float(c.h), r = c.radius + 1;
    for (float v : {c.margin - r, float(c.w) - c.margin + r, 0.35f * h - r, 0.65f * h + r})
      args += " " + std::to_string(v);
    args += " " + path;
  }
  std::string out;
  const int rc = runPython(
      "import sys\n"
      "from PIL import Image\n"
      "a = sys.argv[1:]\n"
      "for i in range(0, len(a), 5):\n"
      "    x0, x1, y0, y1 = (float(v) for v in a[i:i + 4])\n"
      "    im = Image.open(a[i + 4]).convert('RGBA')\n"
      "    w, h = im.size\n"
      "    px = im.load()\n"
      "    on = [(x, y) for y in range(h) for x in range(w) if px[x, y][3] > 0]\n"
      "    inside = all(x0 <= x <= x1 and y0 <= y <= y1 for x, y in on)\n"
      "    dark = all(max(px[x, y][:3]) <= 8 for x, y in on if px[x, y][3] > 64)\n"
      "    full = max(px[x, y][3] for x, y in on) == 255\n"
      "    print(len(on) > 300, inside, dark, full)\n",
      args, &out);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out, "True True True True\nTrue True True True\nTrue True True True\n");
  im_run_loop_drain();
  Brush::sharedSelect(nullptr);
  tool_set_current_color(nullptr);
  MTLWaitUntilIdle();
}

}  // namespace
