// Pictures of the curve editing widgets for a person to look at, checked by
// PIL: the curves strip with curves (the hues of the pressure and speed
// lines sampled and compared with the accent's), the editor popover after
// a scripted curve drag, and a zero-centred slider group mid-drag. The
// files stay in tests-output/.
#include <gtest/gtest.h>

#include <filesystem>

#include "colorlayers/ColorHelpers.h"
#include "panels/CurvesPreview.h"
#include "panels/IMCardCurve.h"
#include "panels/IMCardCurves.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMPanelHost.h"
#include "panels/IMSlider.h"
#include "panels/IMSliderGroup.h"
#include "panels/IMStyle.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/panels/curve_points.h"
#include "tests/panels/external/page_picture.h"
#include "tests/support/test_support.h"
#include "util/json_file.h"

namespace {

using namespace inkmoor_test;
using deck_test::curveDict;

// Shows a curves strip, its popover editor or a slider group in a window, renders it to PNG and
// lets Python compare sampled pixels with the theme's colours. SetUp builds the themed window and
// an empty screen for the test to fill; TearDown closes what was presented and resets the
// process-wide settings. The tests feed curves in through inputs(), which wraps them in the
// dictionary setCurves takes, and hand their script lines to check(), which runs them after a
// common prelude.
class CurvesPng : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    im_device_set_profile(im_device_pad_pro());
    UIView::setAnimationsCompleteImmediately(true);
    page_picture::setStyleColor(0xc30c2b, {kIMStyleAccent});
    page_picture::setStyleColor(0x2e9cdb, {kIMStyleSelection});
    page_picture::setStyleColor(0x161616, {kIMStyleBodyBg, kIMStyleNavbarBg, "$badge-border"});
    page_picture::setStyleColor(0x3a3a3a, {kIMStyleBtnDefaultBg});
    page_picture::setStyleColor(0xf0f0f0, {kIMStyleSliderThumb});
    page_picture::setStyleColor(0xe0e0e0, {kIMStyleTextColor, kIMStyleBtnDefaultColor});
    IMStyle::applyGlobalAppearances();
    color_helpers_install();
    // Layouts are read from the resources folder here, not from the test layouts, so the editor's
    // deck is the one the program ships.
    IMPanelHost::resourceJson() = [](const std::string& name) {
      return json_load_file((sourceDir() / "resources" / name).string());
    };
    window_ = UIWindow::make();
    window_->makeKeyAndVisible();
    screen_ = UIViewController::make();
    window_->setRootViewController(screen_);
    screen_->view()->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
    window_->layoutIfNeeded();
  }
  void TearDown() override {
    // Dismissing and draining come first, while the window still has its root controller. Tests
    // that presented nothing pass through here too.
    screen_->dismissViewControllerAnimated(false, nullptr);
    im_run_loop_drain();
    window_->setRootViewController(nullptr);
    CurvesPreview::setColorConversions({});
    IMPanelHost::resourceJson() = nullptr;
    UIView::setAnimationsCompleteImmediately(false);
    im_device_reset_profile();
    UIApplication::setSharedApplication(nullptr);
  }
  static NSAny inputs(std::initializer_list<std::pair<const char*, NSAny>> curves) {
    NSAny list = NSAny::array();
    for (const auto& [type, curve] : curves) list.addObject(NSAny::dictionary({{"type", type}, {"curve", curve}}));
    return NSAny::dictionary({{"inputs", list}});
  }
  std::string check(const std::string& png, const std::string& script, const std::string& args) {
    std::string out;
    // The prelude leaves the picture in im for the script that follows. args is appended as it is,
    // so it must be empty or start with a space, as pointArg's result does; its points begin at
    // sys.argv[2].
    int rc = runPython("import sys, colorsys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n" +
                           script,
                       " " + png + args, &out);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed script is
    // recorded here and the caller's comparison still runs.
    EXPECT_EQ(rc, 0) << out;
    return out;
  }
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UIViewController> screen_;
};

TEST_F(CurvesPng, TheStripDrawsEachInputInItsOwnHue) {
  auto strip = IMCardCurves::initWithFrame(CGRectMake(0, 0, 320, 73));
  strip->setFrame(CGRectMake(20, 40, 640, 73));
  screen_->view()->addSubview(strip);
  // Flat pressure (0.25) and speed (0.75) lines in "Size"; more elsewhere.
  strip->setCurves(inputs({{"pressure", curveDict({{0.5f, 0.25f}})}, {"speed", curveDict({{0.5f, 0.75f}})}}), 1);
  // The last argument picks the preview: 0 and 3 are filled here, 1 above, and 2 is left without
  // curves.
  strip->setCurves(inputs({{"pressure", curveDict({{0, 0}, {0.5f, 0.8f}, {1, 1}})}}), 0);
  strip->setCurves(inputs({{"random", curveDict({{0, 1}, {1, 0.2f}})}, {"tilt_y", curveDict({{0, 0}, {1, 1}})}}), 3);
  window_->layoutIfNeeded();
  std::string png = outputPath("curves-strip.png");
  // The strip is rendered by itself, so the sample points are in its own coordinates, without the
  // (20, 40) offset of its frame.
  ASSERT_TRUE(UIViewWritePNG(strip, png, 2));
  // Size's preview is (83, 5, 73, 63): lines at y 5 + 63 × 0.75 and 5 + 63 × 0.25,
  // sampled left of the name.
  std::string out = check(png,
                          "acc = colorsys.rgb_to_hsv(0xc3 / 255, 0x0c / 255, 0x2b / 255)[0]\n"
                          "def hue(x, y):\n"
                          "    r, g, b = im.getpixel((int(2 * x), int(2 * y)))\n"
                          "    h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)\n"
                          "    return round(((h - acc) % 1) * 11, 1), s > 0.8\n"
                          "print(hue(90, 5 + 63 * 0.75), hue(90, 5 + 63 * 0.25), im.size)\n",
                          "");
  // hue() gives the distance from the accent's hue in elevenths of the colour circle, wrapped by %
  // 1, so pressure lies 4/11 and speed 6/11 away. Values grow upwards: 0.25 is sampled at y 52.25,
  // pixel row 104, and 0.75 at y 20.75, pixel row 41. The size is 640 by 73 points, doubled.
  EXPECT_EQ(out, "(4.0, True) (6.0, True) (1280, 146)\n");
}

TEST_F(CurvesPng, TheEditorAfterAScriptedCurveDrag) {
  auto strip = IMCardCurves::initWithFrame(CGRectMake(40, 60, 320, 73));
  screen_->view()->addSubview(strip);
  strip->setCurves(inputs({{"pressure", curveDict({{0, 0.2f}, {0.5f, 0.5f}, {1, 0.9f}})}}), 1);
  window_->layoutIfNeeded();
  auto preview = strip->previews()[1];
  UITouchInjector in(window_);
  CGPoint p = page_picture::centreInWindow(preview);
  in.down(1, p, im_clock_now());
  in.up(1, p, im_clock_now() + 0.05);
  im_run_loop_drain();
  auto editor = preview->editor();
  ASSERT_TRUE(editor);
  window_->layoutIfNeeded();
  auto card = std::dynamic_pointer_cast<IMCardCurve>(editor->deck()->rootView()->subviews().at(1));
  ASSERT_TRUE(card);
  // Turns curve coordinates, 0 to 1 with y upwards, into window points, taking the graph as 260 by
  // 200 with a margin of 20. For example (0.3, 0.85) is (98, 50) in the card.
  auto at = [&](CGFloat x, CGFloat y) { return card->convertPointToView({20 + 260 * x, 20 + 200 * (1 - y)}, nullptr); };
  // Starting a second later keeps the drag's time stamps after those of the tap.
  double t = im_clock_now() + 1;
  in.down(1, at(0.5, 0.5), t);
  // Five steps of (-0.04, +0.07) lead from (0.5, 0.5) to (0.3, 0.85), the point where the touch is
  // lifted.
  for (int i = 1; i <= 5; ++i) in.move(1, at(0.5 - 0.04 * i, 0.5 + 0.07 * i), t += 0.02);
  in.up(1, at(0.3, 0.85), t += 0.02);
  im_run_loop_drain();
  window_->layoutIfNeeded();
  // Still three points: the drag took hold of the middle one instead of adding a fourth.
  ASSERT_EQ(curve_point_count(preview->set()->curves[br_input_pressure]), 3);
  std::string png = outputPath("curves-editor-popover.png");
  // The whole window is drawn, since the popover lies outside the strip. At scale 1 points equal
  // pixels, so this script does not double them.
  ASSERT_TRUE(UIViewWritePNG(window_, png, 1));
  // The moved handle (thumb colour) and the curve's fill under it (accent at
  // a quarter over the graph's background).
  CGPoint handle = at(0.3, 0.85), under = at(0.3, 0.3);
  std::string out = check(png,
                          "pts = [tuple(int(v) for v in a.split(',')) for a in sys.argv[2:]]\n"
                          "near = lambda p, c, d=30: max(abs(a - b) for a, b in zip(im.getpixel(p), c)) <= d\n"
                          "print(near(pts[0], (240, 240, 240)), near(pts[1], (0x41, 0x13, 0x1b)))\n",
                          page_picture::pointArg(handle) + page_picture::pointArg(under));
  // The fill is a quarter of the accent over 0x161616: for red, 0.25 × 195 + 0.75 × 22 is about
  // 65, or 0x41.
  EXPECT_EQ(out, "True True\n");
}

TEST_F(CurvesPng, AZeroCentredSliderGroupMidDrag) {
  auto group = IMSliderGroup::initWithLabel("Angle", "%0.2f");
  group->setFrame(CGRectMake(20, 100, 320, 36));
  group->slider()->setMinimumValue(-1);
  group->slider()->setMaximumValue(1);
  group->slider()->setZeroCentered(true);
  group->setValue(0);
  screen_->view()->addSubview(group);
  window_->layoutIfNeeded();
  auto slider = group->slider();
  // The slider spans x 73…276 of the group: its middle at 174.5 (window 194.5).
  UITouchInjector in(window_);
  double t = im_clock_now();
  in.down(1, {194.5, 118}, t);
  in.move(1, {170, 118}, t += 0.02);
  in.move(1, {140, 118}, t += 0.02);
  window_->layoutIfNeeded();
  // The touch has gone 54.5 points left on a slider 203 points wide with a range of 2, roughly
  // -0.54, so -0.3 leaves some room.
  ASSERT_LT(slider->value(), -0.3);
  std::string png = outputPath("slider-group-zero-centred.png");
  // Taken before the touch is lifted, so the slider is drawn in mid-drag.
  ASSERT_TRUE(UIViewWritePNG(window_, png, 2));
  in.up(1, {140, 118}, t += 0.02);
  // Between the thumb and the middle: the accent fill; right of the
  // middle: the bare track; the value text reads the negative value.
  std::string out = check(png,
                          "pts = [tuple(2 * int(v) for v in a.split(',')) for a in sys.argv[2:]]\n"
                          "near = lambda p, c, d=30: max(abs(a - b) for a, b in zip(im.getpixel(p), c)) <= d\n"
                          "print(near(pts[0], (0xc3, 0x0c, 0x2b)), near(pts[1], (0x3a, 0x3a, 0x3a)))\n",
                          page_picture::pointArg({175, 118}) + page_picture::pointArg({220, 118}));
  EXPECT_EQ(out, "True True\n");
  // substr(0, 1) of an empty title is empty, so a missing value fails the comparison instead of
  // throwing.
  EXPECT_EQ(group->right()->titleForState(UIControlStateNormal).substr(0, 1), "-");
}

}  // namespace
