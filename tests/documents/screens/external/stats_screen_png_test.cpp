// The statistics screen as a person sees it, in a themed navigation
// controller on a phone: a time-lapse, reference images and brush tips,
// the figures and two tools. PIL opens the PNG; it stays in tests-output/
// to be looked at.
#include <gtest/gtest.h>

#include <filesystem>

#include "documents/screens/SketchStatsTable.h"
#include "panels/IMNavigationController.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDeviceProfile.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/documents/screens/stats_screen_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace stats_screen_fixture;

// Builds a statistics object with content and counters, puts its table in a navigation controller,
// renders the window to a PNG and lets a Python process decode the result. The application object,
// the device profile and the animation flag are shared by the whole process, so they are set
// before a view is built and put back at the end, once the window has let go of its controller.
TEST(StatsScreenPng, PhoneScreenWithEveryKindOfContent) {
  im_set_main_thread();
  UIApplication::setSharedApplication(std::make_shared<UIApplication>());
  UIView::setAnimationsCompleteImmediately(true);
  UIDeviceProfile::setCurrent(UIDeviceProfile::phone());
  theme();
  IMStyle::applyGlobalAppearances();
  // Declared before the statistics made from its path, so it is destroyed after them.
  inkmoor_test::TempDir dir;
  auto stats = made_stats(6, 3, 4, dir.path(), {160, 120});
  const std::pair<int, uint32_t> counters[] = {{20, 12345}, {7, 3},  {8, 14},    {23, 6},
                                               {27, 7260},  {22, 41}, {15, 9},    {32, 9876}, {38, 2469}};
  // The pairs hold index then value, while setValue takes the value first: {20, 12345} becomes
  // setValue(12345, 20).
  for (const auto& [index, value] : counters) stats->setValue(value, index);
  auto screen = SketchStatsTable::make();
  screen->setCanvasSize(CGSizeMake(2048, 1536));
  screen->setStats(stats);
  auto window = UIWindow::make(UIScreen::mainScreen()->bounds());
  window->setRootViewController(IMNavigationController::make(screen));
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  const auto dir_out = std::filesystem::path(INKMOOR_BINARY_DIR) / "tests-output";
  std::filesystem::create_directories(dir_out);
  const std::string png = (dir_out / "stats-screen-phone.png").string();
  // At scale 1 one point becomes one pixel, so the size PIL prints can be compared with the
  // screen's bounds directly.
  ASSERT_TRUE(UIViewWritePNG(window, png, 1));
  std::string out;
  // Image.open reads little more than the header; load() makes PIL decode the pixels, so a
  // truncated image gives a non-zero exit code.
  const int rc = inkmoor_test::runPython(
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "im.load()\n"
      "print(im.format, im.size)\n",
      png, &out);
  ASSERT_EQ(rc, 0) << out;
  const CGSize size = UIScreen::mainScreen()->bounds().size;
  EXPECT_EQ(out, "PNG (" + std::to_string(int(size.width)) + ", " + std::to_string(int(size.height)) + ")\n");
  window->setRootViewController(nullptr);
  UIView::setAnimationsCompleteImmediately(false);
  im_run_loop_drain();
  UIDeviceProfile::reset();
  UIApplication::setSharedApplication(nullptr);
}

}  // namespace
