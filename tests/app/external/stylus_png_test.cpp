// What a person sees of the stylus: a pencil stroke whose force ramps from
// 0 to 1 drawn on the canvas (the line widens), and the stylus panel in
// the states with no stylus, the pencil and a Wacom stylus. The PNGs stay
// in tests-output/; PIL measures the stroke's width along it and checks
// each panel's rows.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/IMStylus.h"
#include "brushes/BrushAirbrush.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIViewRenderer.h"
#include "raster/IMLayer.h"
#include "tests/app/canvas_input_fixture.h"
#include "tests/support/test_support.h"
#include "util/UIColorAdditions.h"
#include "util/json_file.h"

namespace {

using inkmoor_test::outputPath;
using inkmoor_test::runPython;

TEST_F(CanvasInputTest, APencilStrokeWidensWithItsForce) {
  // The stamp brush with its size following the pressure all the way.
  canvas_->setTool(SketchView::kToolBrush);
  // The shared brush follows the tool chosen just before, so the cast fails if the brush tool
  // stops using BrushAirbrush.
  auto brush = std::dynamic_pointer_cast<BrushAirbrush>(Brush::sharedInstance());
  ASSERT_TRUE(brush);
  brush->settings()->setSize(24);
  brush->settings()->setPressureScaleAmount(1);
  // The size and pressure settings are changed first and applied together, before the first touch,
  // so the whole stroke is drawn with them.
  brush->onSettingsApply();
  canvas_->setBrushColor(UIColor::colorWithRed(0, 0, 0, 1));
  std::ostringstream text;
  double t = im_clock_now();
  // The script starts at the current clock and steps 0.01 per event. An altitude of 1.5707963 is a
  // right angle, a pencil held upright, so tilt plays no part in the width.
  text << "event " << t << "\ntouch 1 began 30 120 type=pencil force=0 maxforce=4.17 altitude=1.5707963\n";
  // Move i lands at x = 30 + 5 * i with a force of i / 52, so the last one reaches 290 with force
  // 1, where the touch also ends. Position along the stroke therefore stands for force.
  for (int i = 1; i <= 52; ++i)
    text << "event " << (t += 0.01) << "\ntouch 1 moved " << 30 + 5 * i << " 120 force=" << i / 52.0
         << " maxforce=4.17 altitude=1.5707963\n";
  text << "event " << (t += 0.01) << "\ntouch 1 ended 290 120 force=1 maxforce=4.17 altitude=1.5707963\n";
  play(text.str());
  turn();
  // The test sets no stylus state of its own before this; the touches of type pencil have to bring
  // it about.
  EXPECT_TRUE(IMStylus::shared()->pencilIsConnected());
  // The layer's pixels over white, as a PNG.
  std::vector<uint32_t> pixels(size_t(kWidth * kHeight));
  canvas_->getLayer(0)->getBitsInRect(CGRectMake(0, 0, kWidth, kHeight), pixels.data());
  // The context draws on the vector's own memory rather than on a copy, so the vector must outlive
  // it. A row is four bytes a pixel, with alpha first in a little-endian word.
  CGContextRef layer = CGBitmapContextCreate(pixels.data(), size_t(kWidth), size_t(kHeight), 8, size_t(kWidth) * 4,
                                             CGColorSpaceCreateDeviceRGB(),
                                             kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(kWidth, kHeight), true, 1);
  CGContextRef page = UIGraphicsGetCurrentContext();
  // Unpainted layer pixels are transparent, and the script's conversion to grey ignores alpha, so
  // without the white page below them they could count as dark stroke pixels.
  CGContextSetRGBFillColor(page, 1, 1, 1, 1);
  CGContextFillRect(page, CGRectMake(0, 0, kWidth, kHeight));
  UIImage::imageWithCGImage(CGBitmapContextCreateImage(layer))->drawInRect(CGRectMake(0, 0, kWidth, kHeight));
  auto picture = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  const std::string png = outputPath("stylus-pencil-ramp.png");
  const NSBytes bytes = UIImagePNGRepresentation(picture).bytes();
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before Python opens it.
  std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::string out;
  // The width is the number of pixels darker than 128 in one column, over rows 60 to 179 around
  // the stroke's line at 120. The columns 70, 150 and 250 are moves 8, 24 and 44, with forces of
  // about 0.15, 0.46 and 0.85.
  const int rc = runPython(
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('L')\n"
      "def width(x):\n"
      "    return sum(1 for y in range(60, 180) if im.getpixel((x, y)) < 128)\n"
      "print(width(70), width(150), width(250))\n",
      " " + png, &out);
  ASSERT_EQ(rc, 0) << out;
  // Output that does not parse leaves zeros, and 0 < 0 fails, so an empty measurement cannot pass.
  int light = 0, middle = 0, heavy = 0;
  std::istringstream(out) >> light >> middle >> heavy;
  EXPECT_LT(light, middle) << out;
  EXPECT_LT(middle, heavy) << out;
  // The stylus object is shared, so the pencil state is dropped before another test sees it.
  IMStylus::shared()->setState(IMStylusStateNone);
}

void useDarkTheme() {
  // One colour goes to several style keys, so parts that must match, such as the accent and the
  // slider's filled side, cannot drift apart.
  auto set = [](uint32_t rgb, std::initializer_list<const char*> keys) {
    for (auto* k : keys) IMStyle::setColor(color_from_rgb_hex(rgb), k);
  };
  set(0x2e9cdb, {kIMStyleAccent, kIMStyleSelection, kIMStyleSliderMin});
  set(0x1c1c1e, {kIMStyleBodyBg, kIMStyleNavbarBg});
  set(0x3a3a3c, {kIMStyleBtnDefaultBg, kIMStyleSliderMax});
  set(0xb0b0b0, {kIMStyleBtnDefaultColor});
  set(0xffffff, {kIMStyleBtnAccentColor, kIMStyleTextColor, kIMStyleSliderThumb});
  // The appearances are applied last, once every colour above is in place.
  IMStyle::applyGlobalAppearances();
}

TEST(StylusPanelPng, ThePanelInThreeStates) {
  im_set_main_thread();
  UIApplication::setSharedApplication(std::make_shared<UIApplication>());
  NSUserDefaults::resetStandardUserDefaults();
  useDarkTheme();
  // Layouts are read straight from the source tree's resources folder by name, so the panel is
  // tested with the real files and no bundle.
  IMPanelHost::resourceJson() = [](const std::string& layout) {
    return json_load_file((inkmoor_test::sourceDir() / "resources" / layout).string());
  };
  auto stylus = IMStylus::shared();
  // The row counts are tied to the panel's layout: a card added for one state changes that state's
  // number here.
  const struct {
    int64_t state;
    const char* name;
    const char* file;
    int rows;  // cards shown
  } kStates[] = {{IMStylusStateNone, "", "stylus-panel-none.png", 4},
                 {IMStylusStatePencil, "Apple Pencil", "stylus-panel-pencil.png", 4},
                 {IMStylusStateWacom, "Bamboo Fineline", "stylus-panel-wacom.png", 9}};
  for (const auto& s : kStates) {
    SCOPED_TRACE(s.file);
    stylus->setState(s.state);
    NSAny scope = stylus->uiScope();
    // A state of zero stores null rather than an empty name. Pressure and battery are set in all
    // three states, so the rows shown depend on the stylus and not on missing values.
    scope.setObject(s.state ? NSAny(s.name) : NSAny::null(), "stylus");
    scope.setObject(NSAny(0.6f), "pressure");
    scope.setObject(NSAny(80.0f), "battery");
    auto page = stylus->presentViewController();
    auto window = UIWindow::make();
    window->makeKeyAndVisible();
    window->setRootViewController(page);
    // The window is sized twice. The first layout, at the deck's desired size, settles the
    // safe-area insets; the second adds them to the height. A page 400 high with insets of 20 and
    // 10 would get a window of 430.
    const CGSize size = page->deck()->desiredSize();
    window->setFrame(CGRectMake(0, 0, size.width, size.height));
    window->layoutIfNeeded();
    // Room for the page below the window's safe-area insets.
    const UIEdgeInsets insets = window->safeAreaInsets();
    window->setFrame(CGRectMake(0, 0, size.width, size.height + insets.top + insets.bottom));
    window->layoutIfNeeded();
    // The rows are counted on the view tree. The script further down only proves that PIL can open
    // the picture.
    EXPECT_EQ(page->deck()->rootView()->subviews().size(), size_t(s.rows));
    const std::string png = outputPath(s.file);
    ASSERT_TRUE(UIViewWritePNG(window, png, 2));
    std::string out;
    ASSERT_EQ(runPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nprint(im.size)\n", " " + png,
                        &out),
              0)
        << out;
    // The page's dismissed callback is called by hand, as no one closes the panel here. Then the
    // window is released and the run loop drained, so work still queued is done before the next
    // state is set.
    page->dismissed()();
    window = nullptr;
    im_run_loop_drain();
  }
  stylus->setState(IMStylusStateNone);
  IMPanelHost::resourceJson() = nullptr;
  UIApplication::setSharedApplication(nullptr);
}

}  // namespace
