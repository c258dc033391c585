// The filter editor as a person sees it on a pad, written as PNG
// (tests-output/filter-editor-*.png) and opened by PIL: the editor on
// colour adjustment with its controls, the filter list over it, and the
// layer after Done with the sepia tone.
#include <gtest/gtest.h>

#include "colorlayers/FilterTableViewController.h"
#include "panels/IMStyle.h"
#include "platform/cg/cg_image_codec.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/colorlayers/filter_editor_fixture.h"
#include "util/UIColorAdditions.h"

namespace {

class FilterEditorPng : public FilterEditorTest {
 protected:
  void SetUp() override {
    FilterEditorTest::SetUp();
    ImDeviceProfile profile = im_device_pad_mini();
    profile.screenWidth = 768;
    profile.screenHeight = 1024;
    profile.screenScale = 1;
    im_device_set_profile(profile);
    IMStyle::setColor(color_from_rgb_hex(0x202020), kIMStyleBodyBg);
    IMStyle::setColor(color_from_rgb_hex(0xe0e0e0), kIMStyleTextColor);
    IMStyle::setColor(color_from_rgb_hex(0x3a3a3a), kIMStyleBtnDefaultBg);
    IMStyle::setColor(color_from_rgb_hex(0x4a9ad0), kIMStyleSliderMin);
    IMStyle::setColor(color_from_rgb_hex(0x707070), kIMStyleSliderMax);
    IMStyle::setColor(color_from_rgb_hex(0xf0f0f0), kIMStyleSliderThumb);
    IMStyle::setColor(color_from_rgb_hex(0x2a5070), kIMStyleSelection);
    IMStyle::makePopoverLook(color_from_rgb_hex(0x2c2c2c));  // as the theme sets it at launch
    window_ = UIWindow::make(CGRectMake(0, 0, 768, 1024));
    window_->setRootViewController(UIViewController::make());
    window_->makeKeyAndVisible();
    // A sky, a sun, a hill and a half-transparent band on the active layer.
    IMLayer& layer = *canvas_->getLayer(canvas_->activeLayer());
    paint(layer, CGRectMake(0, 0, kWidth, kHeight), 0xff4a90c8u);
    paint(layer, CGRectMake(380, 40, 120, 120), 0xfff0c030u);
    paint(layer, CGRectMake(0, 200, kWidth, 100), 0xff2e6b30u);
    paint(layer, CGRectMake(60, 120, 200, 40), 0x80602040u);
  }

  std::string write(const std::shared_ptr<UIView>& view, const std::string& name) {
    const std::string path = inkmoor_test::outputPath("filter-editor-" + name + ".png");
    EXPECT_TRUE(UIViewWritePNG(view, path)) << path;
    return path;
  }
};

TEST_F(FilterEditorPng, EditorListAndTheLayerAfterDone) {
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(1.0), "imageFilter");
  open();
  window_->layoutIfNeeded();
  std::string paths = write(window_, "controls");
  editor_->filterTapped();
  window_->layoutIfNeeded();
  paths += " " + write(window_, "list");
  auto list = std::dynamic_pointer_cast<FilterTableViewController>(editor_->popover()->contentViewController());
  ASSERT_NE(list, nullptr);
  list->tableView()->delegate()->didSelectRowAtIndexPath(*list->tableView(), {0, 29});
  settle();
  EXPECT_EQ(editor_->imageFilter(), 29u);
  editor_->doneTapped();
  settleUntilClosed();
  ASSERT_FALSE(editorShown());
  std::vector<uint8_t> png;
  ASSERT_TRUE(cg_png_encode(layerImage()->CGImage(), png));
  const std::string after = inkmoor_test::outputPath("filter-editor-after-done.png");
  ASSERT_TRUE(ns_data_write_to_file(png, after, true));
  paths += " " + after;
  std::string log;
  const int rc = inkmoor_test::runPython(R"(
import sys
from PIL import Image
editor, listed, after = (Image.open(p).convert("RGBA") for p in sys.argv[1:4])
assert editor.size == (768, 1024) and listed.size == (768, 1024), (editor.size, listed.size)
assert editor.tobytes() != listed.tobytes()
assert after.size == (600, 300), after.size
r, g, b, a = after.getpixel((10, 10))          # the sky, now sepia: red over blue
assert a == 255 and r > b, (r, g, b, a)
print("ok")
)",
                                         paths, &log);
  EXPECT_EQ(rc, 0) << log;
}

}  // namespace
