// The layers panel drawn for a person to look at (three layers, one hidden,
// one text layer; a row swiped open; then the narrow list after scripted
// touches), opened with PIL; and a placed template's statistics read back
// by the independent statistics reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "documents/stats/SketchStats.h"
#include "platform/cg/cg_text.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewRenderer.h"
#include "raster/IMLayerTextData.h"
#include "tests/colorlayers/layer_panel_fixture.h"

namespace {

class LayerPanelPng : public LayerPanelTest {
 protected:
  // A tap in window points through the application, as a finger does.
  void tap(const std::shared_ptr<UIView>& view, CGPoint p) {
    const CGPoint w = view->convertPointToView(p, nullptr);
    UITouchInjector in(window_);
    in.down(1, w, t_ += 0.05);
    in.up(1, w, t_ += 0.05);
    im_run_loop_drain();
  }
  double t_ = 1;
};

TEST_F(LayerPanelPng, PanelSwipedOpenAndNarrowList) {
  makeLayers(3, 1);
  canvas_->getLayer(2)->setVisible(false);
  auto text = std::make_shared<IMLayerTextData>();
  text->setText(std::make_shared<NSMutableAttributedString>("Title lettering"));
  canvas_->getLayer(0)->setTextData(text);
  NSUserDefaults::standardUserDefaults()->setBool(false, "miniLayers");
  open();
  auto host = nav_->view();
  host->setBackgroundColor(IMStyle::color("$body-bg"));  // the popover's ground
  window_->layoutIfNeeded();
  ASSERT_TRUE(cellAt(1)->showSwipe(UISwipeDirectionRightToLeft));
  window_->layoutIfNeeded();
  const std::string swiped = inkmoor_test::outputPath("layer-panel-swiped.png");
  ASSERT_TRUE(UIViewWritePNG(host, swiped, 2));
  cellAt(1)->hideSwipe();

  // The info page of the middle layer, opened from its row.
  panel_->layerCellInfoTapped(cellAt(1));
  window_->layoutIfNeeded();
  const std::string info = inkmoor_test::outputPath("layer-panel-info.png");
  ASSERT_TRUE(UIViewWritePNG(host, info, 2));
  nav_->popViewControllerAnimated(false);
  window_->layoutIfNeeded();

  // The narrow-list button in the bar, then a tap on the top row.
  panel_->onMiniSwitch(panel_->miniButton().get());
  window_->layoutIfNeeded();
  auto table = panel_->tableView();
  tap(table, CGPointMake(60, CGRectGetMidY(table->rectForRowAtIndexPath({0, 0}))));
  EXPECT_EQ(canvas_->activeLayer(), 2u);
  window_->layoutIfNeeded();
  const std::string mini = inkmoor_test::outputPath("layer-panel-mini.png");
  ASSERT_TRUE(UIViewWritePNG(host, mini, 2));

  std::string output;
  const int rc = inkmoor_test::runPython(R"(
import sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path).convert("RGB")
    assert im.size == (680, 960), (path, im.size)
    colours = len(set(im.getdata()))
    assert colours > 50, (path, colours)     # a drawn panel, not a blank
print("ok")
)",
                                         swiped + " " + info + " " + mini, &output);
  EXPECT_EQ(rc, 0) << output;
}

TEST_F(LayerPanelPng, APlacedTemplatesUseReadsBackFromTheStatistics) {
  makeLayers(3, 2);
  open();
  NSAny posted;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppTransformNotification, NSAny(), [&](const NSNotification& n) { posted = n.object(); });
  panel_->backgroundImageSelected(canvas_->thumbnailForLayer(0, canvas_->defaultThumbnailSize()), 4242, false,
                                  NSAny("0F8E1D2C-3B4A-4C5D-8E9F-A0B1C2D3E4F5"));
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  auto done = posted["done_cb"].objectAs<SketchViewBlock>();
  ASSERT_TRUE(done);
  (*done)();
  const NSBytes blob = canvas_->getSketchStats()->saveToData();
  inkmoor_test::TempDir dir;
  const std::string path = (dir.path() / "stats.bin").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
  std::string salt, out;
  for (uint8_t b : kSketchStatsSalt) {
    char t[3];
    std::snprintf(t, sizeof t, "%02x", b);
    salt += t;
  }
  const std::string reader = (inkmoor_test::sourceDir() / "tests/documents/external/stats_reader.py").string();
  ASSERT_EQ(inkmoor_test::runCommand("/usr/bin/python3 " + reader + " " + path + " " + salt, &out), 0) << out;
  EXPECT_NE(out.find("uuid:1"), std::string::npos) << out;
  // The counters by position: "lli " is action 9's, "tid " counter 25's.
  ASSERT_EQ(inkmoor_test::runPython(R"(
import struct, sys
blob = open(sys.argv[1], 'rb').read()
value = lambda i: struct.unpack_from("<I", blob, 32 + 8 * i)[0]
assert value(9) == 1, value(9)
assert value(25) == 4242, value(25)
print("ok")
)",
                                    path, &out),
            0)
      << out;
}

}  // namespace
