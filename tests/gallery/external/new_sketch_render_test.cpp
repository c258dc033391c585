// The new-canvas dialog as a person sees it, and the drawn preset
// thumbnail, written as PNG files that PIL reads back: the dialog on a pad
// and a phone on the "Digital" presets, on "Custom" in inches, and in
// resize mode with the filter list open; the thumbnail's paper, centre
// lines and circles probed at their places.
// (INKMOOR_KEEP_PNG=<prefix> keeps copies as <prefix>-newsketch-<name>.png.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>

#include "gallery/NewSketchViewController2.h"
#include "gallery/ResolutionPreset.h"
#include "panels/IMAlertController.h"
#include "panels/IMNavigationController.h"
#include "panels/IMPanelHost.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_json.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Settings shared by the whole process, such as the animation switch and the resource hook, are
// changed in SetUp and put back in TearDown; a new one needs the same pair. The tests present a
// dialog in window_ and write the window to a file, which PIL then judges.
class NewSketchRenderTest : public GalleryLibraryTest {
 protected:
  void SetUp() override {
    GalleryLibraryTest::SetUp();
    darkTheme();
    // Without this a picture could catch a transition half-way.
    UIView::setAnimationsCompleteImmediately(true);
    // Registered defaults are just fallbacks: a value that a test sets with setInteger wins over
    // them.
    NSUserDefaults::standardUserDefaults()->registerDefaults(NSAny::dictionary(
        {{"newSketchPresets", NSAny::integer(1)}, {"resizeConstrain", true}, {"resizeFilter2", NSAny::integer(3)}}));
    const std::string file = std::string(INKMOOR_SOURCE_DIR) + "/resources/ResolutionPresets.json";
    // The hook serves the preset list from the source tree and answers any other name with an
    // empty value. The path is captured by copy because the hook is called after SetUp has
    // returned.
    IMPanelHost::resourceJson() = [file](const std::string& name) {
      return name == "ResolutionPresets.json" ? NSJSONSerialization::JSONObjectWithData(ns_data_with_contents_of_file(file))
                                              : NSAny();
    };
  }
  void TearDown() override {
    // The dialog is taken off the window while the hook and the base fixture are still in place;
    // the base class is torn down last because window_ is still needed here.
    window_->setRootViewController(nullptr);
    IMPanelHost::resourceJson() = nullptr;
    UIView::setAnimationsCompleteImmediately(false);
    GalleryLibraryTest::TearDown();
  }
  // The caller passes the size that present returned. The picture must have that size in pixels,
  // one per point, so a pad dialog gives a file of 589 x 579.
  void write(const std::string& name, CGSize screen) {
    // Work waiting on the main queue runs first and layout second, so whatever that work changed
    // is in the picture.
    im_run_loop_drain();
    window_->layoutIfNeeded();
    const std::string png = (home_.path() / (name + ".png")).string();
    ASSERT_TRUE(UIViewWritePNG(window_, png));
    if (const char* keep = std::getenv("INKMOOR_KEEP_PNG"))
      UIViewWritePNG(window_, std::string(keep) + "-newsketch-" + name + ".png");
    std::string out;
    // A blank or single-coloured window would decode without error too; more than 20 different
    // colours show that something was drawn.
    EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
assert im.size == (int(sys.argv[2]), int(sys.argv[3])), im.size
assert len(set(im.convert("RGB").getdata())) > 20
)",
                                      png + " " + std::to_string(int(screen.width)) + " " +
                                          std::to_string(int(screen.height)),
                                      &out),
              0)
        << out;
  }
  // The dialog as both callers present it: 589 x 579 on a pad, the whole
  // screen on a phone.
  CGSize present(const std::shared_ptr<NewSketchViewController2>& dialog, bool pad) {
    const CGSize size = pad ? CGSizeMake(589, 579) : CGSizeMake(im_device_phone().screenWidth, im_device_phone().screenHeight);
    // The window takes the size of the dialog, so the file holds the dialog and nothing around it.
    // Setting the root controller replaces the dialog of the step before.
    window_->setFrame(CGRectMake(0, 0, size.width, size.height));
    window_->setRootViewController(IMNavigationController::make(dialog));
    window_->layoutIfNeeded();
    return size;
  }
};

TEST_F(NewSketchRenderTest, DialogOnPadAndPhone) {
  for (bool pad : {true, false}) {
    const std::string device = pad ? "pad" : "phone";
    SCOPED_TRACE(device);
    im_device_set_profile(pad ? im_device_pad_pro() : im_device_phone());
    // The dialog is made after the defaults are set, here and in the steps below: 1 opens the
    // "Digital" presets, 0 "Custom".
    NSUserDefaults::standardUserDefaults()->setInteger(1, "newSketchPresets");
    auto digital = NewSketchViewController2::make();
    CGSize size = present(digital, pad);
    // With no tiles the loop below would stop at once and the check of the images would have
    // nothing to test.
    EXPECT_FALSE(digital->presetTiles().empty());
    // The drawn thumbnails arrive from the worker pool through the main queue.
    for (int i = 0; i < 1000; ++i) {
      // The main queue runs only when this thread drains it, so sleeping alone would never bring
      // the images. The limit is 1000 rounds of 10 ms, about ten seconds; after that the check
      // below names the tiles still without one.
      bool all = true;
      for (const auto& tile : digital->presetTiles()) all = all && tile->imageView()->image();
      if (all) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      im_run_loop_drain();
    }
    for (const auto& tile : digital->presetTiles()) EXPECT_TRUE(tile->imageView()->image()) << tile->name();
    write(device + "-digital", size);

    NSUserDefaults::standardUserDefaults()->setInteger(0, "newSketchPresets");
    // Unit 1 is inches. It stays in the defaults until it is set back to 0 for the resize dialog,
    // which would otherwise open with it.
    NSUserDefaults::standardUserDefaults()->setInteger(1, "newSketchUnit");
    size = present(NewSketchViewController2::make(), pad);
    write(device + "-custom-inches", size);

    NSUserDefaults::standardUserDefaults()->setInteger(0, "newSketchUnit");
    auto resize = NewSketchViewController2::makeForResizeFrom(CGSizeMake(2048, 1536), 4, CGSizeMake(640, 480));
    size = present(resize, pad);
    // Opens the filter list over the dialog, so the picture shows both.
    resize->onFilter();
    write(device + "-resize-filters", size);
    // The list is closed here so that it does not lie over the dialogs of the next device.
    IMAlertController::topMostController()->dismissViewControllerAnimated(false);
  }
}

// The 160 pixels cover 4096 canvas pixels, or 2048 units of 2, only if the pattern scaled with the
// canvas; the script instead expects half a pixel a unit. A circle of 240 units is then 120 pixels
// wide and fits.
TEST_F(NewSketchRenderTest, DrawnThumbnailShowsTheGuidePattern) {
  // A 4096-pixel square: 2 canvas pixels a unit, so all four circles fit
  // in the 160-pixel thumbnail (80 points at scale 2).
  auto image = ResolutionPreset::drawThumbnail(CGSizeMake(4096, 4096), 80, 2);
  ASSERT_TRUE(image);
  const std::string png = (home_.path() / "thumb.png").string();
  ASSERT_TRUE(ns_data_write_to_file(UIImagePNGRepresentation(image), png, true));
  if (const char* keep = std::getenv("INKMOOR_KEEP_PNG"))
    ns_data_write_to_file(UIImagePNGRepresentation(image), std::string(keep) + "-newsketch-thumb.png", true);
  std::string out;
  // Lines are smoothed at their edges, so no exact pink is demanded. over_paper derives the
  // coverage from green, where paper and ink differ most (0xF6 - 0x69 = 141), and the other
  // channels must agree with it to within 4. A circle of diameter d has a radius of d / 4 pixels:
  // 20, 26.66, 40 and 60. The paper is sampled inside 18 to stay clear of the first ring, and the
  // probes at 23.3, 33.3 and 50 lie midway between neighbours, with 70 outside the last.
  EXPECT_EQ(inkmoor_test::runPython(R"(
import math, sys
from collections import Counter
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
assert im.size == (160, 160), im.size
c = 80.0  # the centre, in pixels; a unit is half a pixel
def px(x, y): return im.getpixel((x, y))
# The paper of the centre: the inner circle is filled 0xF6F6F6 between the lines.
inner = Counter(px(x, y) for x in range(160) for y in range(160)
                if math.hypot(x + 0.5 - c, y + 0.5 - c) < 18)
assert inner.most_common(1)[0][0] == (0xF6, 0xF6, 0xF6), inner.most_common(3)
# The centre lines straddle pixels 79 and 80: each of their pixels is
# 0xDC69A3 laid over the paper at some coverage.
def over_paper(p, ink):
    a = (0xF6 - p[1]) / (0xF6 - ink[1])
    return 0.2 < a <= 1.01 and all(abs(0xF6 + a * (k - 0xF6) - v) <= 4 for v, k in zip(p, ink))
pink = (0xDC, 0x69, 0xA3)
for t in list(range(2, 14)) + list(range(146, 158)):
    if t % 5 in (0, 4): continue  # crossing guide lines
    for q in (79, 80):
        assert over_paper(px(q, t), pink), ("vertical", q, t, px(q, t))
        assert over_paper(px(t, q), pink), ("horizontal", t, q, px(t, q))
# Circles of diameters 80, 106.64, 160 and 240 units: rings of pink at
# those radii (in pixels, half), none half-way between them.
def pink_share(r):
    ring = [px(x, y) for x in range(160) for y in range(160)
            if abs(math.hypot(x + 0.5 - c, y + 0.5 - c) - r) < 0.5]
    return sum(1 for p in ring if p[0] - p[1] > 40 and p[2] > p[1]) / len(ring)
for d in (80, 106.64, 160, 240):
    assert pink_share(d / 4) > 0.6, (d, pink_share(d / 4))
for r in (23.3, 33.3, 50, 70):
    assert pink_share(r) < 0.15, (r, pink_share(r))
)",
                                    png, &out),
            0)
      << out;
}

}  // namespace
