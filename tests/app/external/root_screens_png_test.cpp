// What a person sees around the drawing: the root tabs (one and three) and
// a welcome page on a phone and a pad, in the default dark theme and a light
// one. The PNGs stay in tests-output/; PIL checks the tab bar and the page
// wear the theme's colours.
#include <gtest/gtest.h>

#include <sstream>

#include "app/IMSettingsController.h"
#include "app/IMWelcomeViewController.h"
#include "app/SkTabController.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::outputPath;
using inkmoor_test::runPython;

// The pixel at (x, y) from the bottom-left corner, as "r g b".
std::string pixelFromBottom(const std::string& png, int x, int yFromBottom) {
  std::string out;
  const int rc = runPython(
      "import sys\nfrom PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGB')\n"
      "x, y = int(sys.argv[2]), im.height - 1 - int(sys.argv[3])\n"
      "print(*im.getpixel((x, y)))\n",
      " " + png + " " + std::to_string(x) + " " + std::to_string(yFromBottom), &out);
  EXPECT_EQ(rc, 0) << out;
  return out.substr(0, out.find('\n'));
}

TEST(RootScreensPng, TabsAndAWelcomePageWearTheTheme) {
  im_set_main_thread();
  struct Case {
    const char* name;
    ImDeviceProfile device;
    const char* background;
    const char* access;
    const char* rgb;  // the background as PIL reads it
  } cases[] = {
      {"phone-dark-three", im_device_phone(), "#161616", "", "22 22 22"},
      {"pad-dark-one", im_device_pad_pro(), "#161616", "disabled", "22 22 22"},
      {"phone-light-one", im_device_phone(), "#f0f0f0", "disabled", "240 240 240"},
      {"pad-light-three", im_device_pad_pro(), "#f0f0f0", "", "240 240 240"},
  };
  auto defaults = NSUserDefaults::standardUserDefaults();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    im_device_set_profile(c.device);
    defaults->setObject(NSAny("#c30c2b"), "theme-primary");
    defaults->setObject(NSAny(c.background), "theme-background");
    defaults->setObject(*c.access ? NSAny(c.access) : NSAny(), "community_access");
    IMSettingsController::updateDerivedThemeColors();
    const CGRect screen = CGRectMake(0, 0, c.device.screenWidth, c.device.screenHeight);
    auto window = UIWindow::make(screen);
    auto tabs = SkTabController::make();
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    const std::string tabsPng = outputPath(std::string("root-tabs-") + c.name + ".png");
    ASSERT_TRUE(UIViewWritePNG(window, tabsPng));
    EXPECT_EQ(pixelFromBottom(tabsPng, 2, 2), c.rgb) << "the tab bar is not in the theme's bar colour";

    auto pages = IMWelcomeViewController::make();
    pages->view()->setFrame(CGRectMake(0, 0, 480, 480));
    pages->view()->layoutIfNeeded();
    const std::string welcomePng = outputPath(std::string("welcome-") + c.name + ".png");
    ASSERT_TRUE(UIViewWritePNG(pages->view(), welcomePng));
    EXPECT_EQ(pixelFromBottom(welcomePng, 2, 240), c.rgb) << "the page is not on the theme's background";
  }
  defaults->removeObjectForKey("community_access");
  im_device_reset_profile();
}

}  // namespace
