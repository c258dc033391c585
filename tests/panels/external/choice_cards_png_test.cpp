// The cards that pick one of a set on a phone, after scripted taps: a
// list row, a colour cell of the icon list and a colour drop; a strip of
// loopback images and a wheel carousel of the same. PIL reads the PNG
// back and samples what each should have drawn; the file stays in
// tests-output/ for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "panels/IMCardCarousel.h"
#include "panels/IMCardColorDrops.h"
#include "panels/IMCardIconList.h"
#include "panels/IMCardImageStrip.h"
#include "panels/IMCardList.h"
#include "panels/IMDeck.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/UIApplication.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UITableViewCell.h"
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

// Lays out a deck whose cards share one scope dictionary, taps three of them through the window
// and checks the values they leave there. It then waits for the loopback pictures, renders the
// window at scale 2 and has a Python script compare sampled pixels with the expected colours. The
// sample points are worked out from the live views, so they follow the layout. The application,
// device profile, bundle path, image cache and layout loader are shared by the whole process, so
// they are set before the deck is built and put back at the end.
void useChoiceTheme() {
  page_picture::setStyleColor(0xc30c2b, {kIMStyleAccent});
  // This is (46, 156, 219), the colour the script expects at the first sample point, inside the
  // tapped list row.
  page_picture::setStyleColor(0x2e9cdb, {kIMStyleSelection});
  page_picture::setStyleColor(0x161616, {kIMStyleBodyBg, kIMStyleNavbarBg, "$badge-border"});
  page_picture::setStyleColor(0x3a3a3a, {kIMStyleBtnDefaultBg});
  page_picture::setStyleColor(0xb0b0b0, {kIMStyleBtnDefaultColor});
  page_picture::setStyleColor(0xffffff, {kIMStyleBtnAccentColor, kIMStyleTextColor});
  IMStyle::applyGlobalAppearances();
}

// A pattern tile: a dot in a corner of a clear square.
std::vector<uint8_t> dotPng(int side, uint32_t rgb) {
  // The context is clear and at scale 1, so side is also the pixel size. Integer division sizes
  // the dot: side 16 gives an 8 by 8 dot from 1 to 9, side 10 a 5 by 5 dot from 1 to 6.
  UIGraphicsBeginImageContext(CGSizeMake(side, side));
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(ctx, color_from_rgb_hex(rgb)->CGColor());
  CGContextFillEllipseInRect(ctx, CGRectMake(1, 1, side / 2, side / 2));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return UIImagePNGRepresentation(image).bytes();
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, so it is flushed and closed when this statement ends and the file
  // can be read straight after.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

TEST(ChoiceCardsPng, APanelAfterScriptedTaps) {
  im_set_main_thread();
  UIApplication::setSharedApplication(std::make_shared<UIApplication>());
  im_device_set_profile(im_device_phone());
  useChoiceTheme();
  LoopbackHttpServer server;
  const uint32_t colours[] = {0xe04040, 0x40a0e0, 0xe0c040, 0x60c060, 0xa060e0};
  NSAny pictures = NSAny::array();
  for (int i = 0; i < 5; ++i) {
    std::string path = "/p" + std::to_string(i) + ".png";
    // Picture 1 is 60 wide and the others 40; the width in the dictionary below must change along
    // with the one served here.
    server.serve(path, solidPng(i == 1 ? 60 : 40, 40, colours[i]));
    pictures.addObject(NSAny::dictionary({{"src", server.url(path)}, {"width", i == 1 ? 60 : 40}, {"height", 40}}));
  }
  TempDir dir;
  std::filesystem::create_directories(dir / "bundle");
  writeFile(dir / "bundle" / "star.png", dotPng(16, 0xe0e0e0));
  writeFile(dir / "bundle" / "dots.png", dotPng(10, 0xf0b030));
  NSBundle::setMainBundlePath((dir / "bundle").string());
  // The old cache is kept for the end of the test. The new one starts in an empty folder, so the
  // pictures have to come from the loopback server.
  auto saved = ImageDownloadCache::shared();
  ImageDownloadCache::setShared(std::make_shared<ImageDownloadCache>((dir / "cache").string()));
  page_picture::useTestLayouts();

  page_picture::PageWindow page;
  auto window = page.window;
  auto host = page.host;
  // The starting values differ from those expected after the taps: shape goes from 0 to 2, pattern
  // from a name to a colour, color to another colour. A tap that does nothing therefore fails its
  // check.
  NSAny scope = NSAny::dictionary({{"shape", 0}, {"pattern", "star"}, {"pictures", pictures}, {"color", "#ed492f"}});
  auto deck = IMDeck::initWithLayout("ChoiceCards.json", scope, host);
  window->layoutIfNeeded();
  const auto& cards = deck->rootView()->subviews();
  // The indices follow the order of the layout. A missing card makes at() throw, and a card of
  // another type casts to null, which the assert below catches.
  auto list = std::dynamic_pointer_cast<IMCardList>(cards.at(1));
  auto icons = std::dynamic_pointer_cast<IMCardIconList>(cards.at(2));
  auto strip = std::dynamic_pointer_cast<IMCardImageStrip>(cards.at(3));
  auto carousel = std::dynamic_pointer_cast<IMCardCarousel>(cards.at(4));
  auto drops = std::dynamic_pointer_cast<IMCardColorDrops>(cards.at(5));
  ASSERT_TRUE(list && icons && strip && carousel && drops);

  UITouchInjector in(window);
  auto tap = [&](CGPoint p) {
    // The 0.05 s between down and up exists only in the time stamps; nothing sleeps. Draining and
    // laying out afterwards lets the next tap aim at up-to-date positions.
    in.down(1, p, im_clock_now());
    in.up(1, p, im_clock_now() + 0.05);
    im_run_loop_drain();
    window->layoutIfNeeded();
  };
  tap(page_picture::centreInWindow(list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0))));
  tap(page_picture::centreInWindow(icons->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(1, 0))));
  tap(page_picture::centreInWindow(drops->drops().at(1)));
  EXPECT_EQ(scope["shape"].integerValue(), 2);
  EXPECT_EQ(scope["pattern"].string(), "#30c060");
  EXPECT_EQ(scope["color"].string(), "#5da8f4");
  // Every picture in place: the strip's faded in, the carousel's loaded.
  auto& cv = *strip->collectionView();
  ASSERT_TRUE(im_run_loop_run_until(
      [&] {
        for (auto& c : cv.visibleCells()) {
          auto v = std::static_pointer_cast<IMCardStripCell>(c)->imageView();
          if (!v->image() || v->alpha() < 1) return false;
        }
        for (long i : carousel->carousel()->indexesForVisibleItems()) {
          auto v = std::dynamic_pointer_cast<UIImageView>(carousel->carousel()->itemViewAtIndex(i));
          // An item whose view is absent or is not an image view casts to null and counts as not
          // ready, so the wait goes on.
          if (!v || !v->image()) return false;
        }
        return true;
      },
      60));  // generous: the pictures decode on worker threads, slow on a loaded machine
  UIView::setAnimationsCompleteImmediately(true);
  im_run_loop_drain();
  window->layoutIfNeeded();

  std::string png = outputPath("choice-cards-phone.png");
  ASSERT_TRUE(UIViewWritePNG(window, png, 2));

  // Points: the selected list row, the green cell, the first strip
  // picture, the carousel's current picture, the blue drop and its ring.
  auto row = list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0));
  CGRect rr = row->convertRectToView(row->bounds(), nullptr);
  auto green = icons->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(1, 0));
  CGRect gr = green->convertRectToView(green->bounds(), nullptr);
  auto first = cv.cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0));
  auto blue = drops->drops().at(1);
  CGRect bl = blue->convertRectToView(blue->bounds(), nullptr);
  // The order must match pts[0] to pts[5] in the script. pointArg cuts to whole points, so a drop
  // whose top is at y 100 gives 100.5, then 100, and pixel row 200 after the script doubles it.
  std::string args = " " + png + page_picture::pointArg({rr.origin.x + rr.size.width - 20, CGRectGetMidY(rr)}) +
                     page_picture::pointArg({gr.origin.x + 10, gr.origin.y + 12}) + page_picture::pointArg(page_picture::centreInWindow(first)) +
                     page_picture::pointArg(page_picture::centreInWindow(carousel->carousel()->itemViewAtIndex(0))) + page_picture::pointArg(page_picture::centreInWindow(blue)) +
                     page_picture::pointArg({CGRectGetMidX(bl), bl.origin.y + 0.5});
  std::string out;
  // A pixel passes when no channel is off by more than 40. The ring is thin, so it gets 90:
  // channels from 165 up pass as white, while the drop's own red of 93 still fails.
  int rc = runPython(
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGB')\n"
      "pts = [tuple(2 * int(v) for v in a.split(',')) for a in sys.argv[2:]]\n"
      "near = lambda p, c, d=40: max(abs(a - b) for a, b in zip(im.getpixel(p), c)) <= d\n"
      "print(near(pts[0], (46, 156, 219)), near(pts[1], (48, 192, 96)), near(pts[2], (224, 64, 64)),\n"
      "      near(pts[3], (224, 64, 64)), near(pts[4], (93, 168, 244)), near(pts[5], (255, 255, 255), 90))\n",
      args, &out);
  ASSERT_EQ(rc, 0) << out;
  // The list's selection colour, the green swatch, the two first pictures,
  // the blue drop with its white ring.
  EXPECT_EQ(out, "True True True True True True\n");

  UIView::setAnimationsCompleteImmediately(false);
  deck = nullptr;
  IMPanelHost::resourceJson() = nullptr;
  NSBundle::setMainBundlePath("");
  ImageDownloadCache::setShared(saved);
  window = nullptr;
  // Work still queued runs here, while the device profile and the application are in place.
  im_run_loop_drain();
  im_device_reset_profile();
  UIApplication::setSharedApplication(nullptr);
}

}  // namespace
