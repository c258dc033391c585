// Every simple card and two labelled sliders on a phone, after a scripted
// sequence: the switch turned on, a segment tapped, a name typed, an image
// loaded from a loopback server, and a slider dragged with its value
// bubble up. PIL reads the PNG back and samples what each step should
// have drawn; the file stays in tests-output/ for a person to look at.
#include <gtest/gtest.h>

#include "panels/IMCardCheckbox.h"
#include "panels/IMCardImage.h"
#include "panels/IMCardSegment.h"
#include "panels/IMCardSlider.h"
#include "panels/IMCardTextInput.h"
#include "panels/HoverView.h"
#include "panels/IMDeck.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "panels/IMSuperSlider.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/UIApplication.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/panels/external/page_picture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/solid_png.h"
#include "tests/support/test_support.h"
#include "util/UIColorAdditions.h"
#include "util/json_file.h"

namespace {

using namespace inkmoor_test;

// Builds a deck of simple cards over one scope dictionary and works them through window touches
// and typed text, checking that the scope follows. The slider comes last: its touch is still down
// when the window is rendered, because the value bubble belongs to the drag. Sample points are
// then taken from the views' frames and passed to a Python script, which checks the picture's size
// and colours. The process-wide settings made at the start are undone at the end.
void useCardsTheme() {
  // Accent and filled slider track share this colour, so the script looks for the same (195, 12,
  // 43) in the progress bar and in the track.
  page_picture::setStyleColor(0xc30c2b, {kIMStyleAccent, kIMStyleSliderMin});
  page_picture::setStyleColor(0x2e9cdb, {kIMStyleSelection});
  page_picture::setStyleColor(0x161616, {kIMStyleBodyBg, kIMStyleNavbarBg, "$badge-border"});
  page_picture::setStyleColor(0x3a3a3a, {kIMStyleBtnDefaultBg, kIMStyleSliderMax});
  page_picture::setStyleColor(0xf0f0f0, {kIMStyleSliderThumb});
  page_picture::setStyleColor(0xe6e6e6, {kIMStyleBtnAccentColor, kIMStyleTextColor});
  IMStyle::applyGlobalAppearances();
}

TEST(SimpleCardsPng, APanelAfterAScriptedSequence) {
  im_set_main_thread();
  UIApplication::setSharedApplication(std::make_shared<UIApplication>());
  im_device_set_profile(im_device_phone());
  useCardsTheme();
  LoopbackHttpServer server;
  server.serve("/picture.png", solidPng(40, 30, 0x2060ff));
  TempDir dir;
  auto saved = ImageDownloadCache::shared();
  ImageDownloadCache::setShared(std::make_shared<ImageDownloadCache>((dir / "cache").string()));
  page_picture::useTestLayouts();

  page_picture::PageWindow page;
  auto window = page.window;
  auto host = page.host;
  auto swatch = UIView::make();
  swatch->setBackgroundColor(color_from_rgb_hex(0x30c060));
  // The steps below must change snap, shape, name and size from these values; the remaining
  // entries only supply something to show. The swatch is a live view passed through the scope, not
  // a plain value.
  NSAny scope = NSAny::dictionary({{"snap", false}, {"shape", 0}, {"name", ""}, {"done", 0.6},
                                   {"picture", server.url("/picture.png")}, {"count", 3},
                                   {"swatch", NSAny::object<UIView>(swatch)}, {"size", 20}, {"flow", 16.2}});
  auto deck = IMDeck::initWithLayout("SimpleCards.json", scope, host);
  window->layoutIfNeeded();
  const auto& cards = deck->rootView()->subviews();
  auto checkbox = std::dynamic_pointer_cast<IMCardCheckbox>(cards.at(1));
  auto segment = std::dynamic_pointer_cast<IMCardSegment>(cards.at(2));
  auto text = std::dynamic_pointer_cast<IMCardTextInput>(cards.at(3));
  // Card 5 is a container holding two image cards side by side in its subviews, hence the second
  // lookup.
  auto image = std::dynamic_pointer_cast<IMCardImage>(cards.at(5)->subviews().at(0));
  auto half = std::dynamic_pointer_cast<IMCardImage>(cards.at(5)->subviews().at(1));
  auto slider = std::dynamic_pointer_cast<IMCardSlider>(cards.at(6));
  ASSERT_TRUE(checkbox && segment && text && image && half && slider);

  UITouchInjector in(window);
  auto tap = [&](CGPoint p) {
    in.down(1, p, im_clock_now());
    in.up(1, p, im_clock_now() + 0.05);
    im_run_loop_drain();
  };
  tap(page_picture::centreInWindow(checkbox->switchControl()));
  CGRect seg = segment->segment()->convertRectToView(segment->segment()->bounds(), nullptr);
  // The tap aims at the middle of the whole control, which must fall in segment 1 for the shape
  // check below to hold, as it would with three equal segments.
  tap({seg.origin.x + seg.size.width / 2, CGRectGetMidY(seg)});
  tap(page_picture::centreInWindow(text->textField()));
  text->textField()->typeText("Ink pen");
  // Ending the edit before the scope is read makes the name check hold whether the card stores
  // text while typing or on leaving the field.
  text->textField()->resignFirstResponder();
  // Both image cards must have their picture, or the test stops here after 10 seconds instead of
  // sampling an empty view later.
  ASSERT_TRUE(im_run_loop_run_until([&] { return image->imageView()->image() && half->imageView()->image(); }, 10));
  EXPECT_EQ(scope["snap"].boolValue(), true);
  EXPECT_EQ(scope["shape"].integerValue(), 1);
  EXPECT_EQ(scope["name"].string(), "Ink pen");

  auto control = slider->slider();
  // Switched on before the touch goes down, so that this drag brings the bubble up.
  control->setShowHoverView(true);
  // The thumb's rectangle is worked out in the slider's own coordinates and converted to the
  // window's, so the touch lands on the thumb wherever the starting size of 20 puts it.
  CGRect thumb = control->convertRectToView(
      control->thumbRectForBounds(control->bounds(), control->trackRectForBounds(control->bounds()), control->value()),
      nullptr);
  CGPoint grab = {CGRectGetMidX(thumb), CGRectGetMidY(thumb)};
  in.down(2, grab, im_clock_now());
  in.move(2, {grab.x + 60, grab.y}, im_clock_now() + 0.05);
  in.move(2, {grab.x + 90, grab.y + 2}, im_clock_now() + 0.1);
  window->layoutIfNeeded();
  ASSERT_TRUE(control->hoverView());
  EXPECT_EQ(control->hoverView()->alpha(), 1);
  // The touch has not been lifted yet, so this also shows that the scope is updated during the
  // drag. It started at 20.
  EXPECT_GT(scope["size"].floatValue(), 40);

  std::string png = outputPath("simple-cards-phone.png");
  // This has to come before the touch is lifted below, so that the picture shows the drag in
  // progress.
  ASSERT_TRUE(UIViewWritePNG(window, png, 2));
  in.up(2, {grab.x + 90, grab.y + 2}, im_clock_now() + 0.15);
  im_run_loop_drain();

  // Points to sample: the switch's on track, the chosen segment, the image,
  // the progress fill, the bubble, the slider's filled track.
  auto sw = checkbox->switchControl();
  CGRect swr = sw->convertRectToView(sw->bounds(), nullptr);
  auto bubble = control->hoverView();
  CGRect br = bubble->convertRectToView(bubble->bounds(), nullptr);
  auto bar = cards.at(4);
  CGRect barr = bar->convertRectToView(bar->bounds(), nullptr);
  CGRect track = control->convertRectToView(control->trackRectForBounds(control->bounds()), nullptr);
  // The order must match pts[0] to pts[4] in the script. The points sit near the left ends of the
  // switch, progress bar and track, where the on colour and the fills are, clear of the thumbs.
  std::string args = " " + png + page_picture::pointArg({swr.origin.x + 10, CGRectGetMidY(swr)}) + page_picture::pointArg(page_picture::centreInWindow(image->imageView())) +
                     page_picture::pointArg({barr.origin.x + 20, CGRectGetMidY(barr)}) + page_picture::pointArg({br.origin.x + 6, br.origin.y + 6}) +
                     page_picture::pointArg({track.origin.x + 20, CGRectGetMidY(track)});
  std::string out;
  // Points arrive as whole numbers and are doubled because the picture is at scale 2. A channel
  // may be off by 40 unless a call gives its own limit.
  int rc = runPython(
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGB')\n"
      "print(im.size)\n"
      "pts = [tuple(2 * int(v) for v in a.split(',')) for a in sys.argv[2:]]\n"
      "near = lambda p, c, d=40: max(abs(a - b) for a, b in zip(im.getpixel(p), c)) <= d\n"
      "print(near(pts[0], (46, 156, 219)), near(pts[1], (32, 96, 255)), near(pts[2], (195, 12, 43)),\n"
      "      near(pts[3], (4, 4, 4), 30), near(pts[4], (195, 12, 43)))\n",
      args, &out);
  ASSERT_EQ(rc, 0) << out;
  CGSize screen = window->bounds().size;
  // Spelled the way Python prints a tuple, with a space after the comma; a window 320 points wide
  // would give 640 as the first number.
  std::string size = "(" + std::to_string(static_cast<int>(screen.width) * 2) + ", " +
                     std::to_string(static_cast<int>(screen.height) * 2) + ")\n";
  // The switch on, the loaded picture, the accent progress, the dark
  // bubble over the page, the accent track left of the thumb.
  EXPECT_EQ(out, size + "True True True True True\n");

  IMPanelHost::resourceJson() = nullptr;
  ImageDownloadCache::setShared(saved);
  window = nullptr;
  // Queued work is run off before the profile and the application are taken away.
  im_run_loop_drain();
  im_device_reset_profile();
  UIApplication::setSharedApplication(nullptr);
}

}  // namespace
