// What a person sees around the drawing: the root tabs (one and three), a
// welcome page, the home screen and the settings panel a tap on its gear
// opens, on a phone and a pad, in the default dark theme and a light one.
// The PNGs stay in tests-output/; PIL checks they wear the theme's colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "app/IMHomeController.h"
#include "app/IMSettingsController.h"
#include "app/IMWelcomeViewController.h"
#include "app/SkTabController.h"
#include "community/IMNetwork.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMPanelHost.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/net/NetworkReachability.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/fake_community_service.h"
#include "tests/support/test_support.h"
#include "util/community_address.h"

namespace {

using inkmoor_test::outputPath;
using inkmoor_test::runPython;

// The pixel at (x, y) from the bottom-left corner, as "r g b".
std::string pixelFromBottom(const std::string& png, int x, int yFromBottom) {
  std::string out;
  // PIL counts rows from the top, so the script turns yFromBottom into a row: in a picture 480
  // high, 240 from the bottom is row 480 - 1 - 240 = 239, and 0 is the last row. The arguments
  // string starts with a space because it is the tail of the command.
  const int rc = runPython(
      "import sys\nfrom PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGB')\n"
      "x, y = int(sys.argv[2]), im.height - 1 - int(sys.argv[3])\n"
      "print(*im.getpixel((x, y)))\n",
      " " + png + " " + std::to_string(x) + " " + std::to_string(yFromBottom), &out);
  EXPECT_EQ(rc, 0) << out;
  // The line end has to go, since callers compare the result with a bare "22 22 22". Without a
  // line end, find gives npos and the whole text is kept.
  return out.substr(0, out.find('\n'));
}

TEST(RootScreensPng, TabsAndAWelcomePageWearTheTheme) {
  im_set_main_thread();
  // The background is given twice: as the hex text the defaults hold and as the decimals PIL
  // prints. 0x16 is 22 and 0xf0 is 240, so a new case must change both together.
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
    // An empty access text stores an empty NSAny, which clears what the case before left there;
    // the "one" cases store "disabled" instead.
    defaults->setObject(*c.access ? NSAny(c.access) : NSAny(), "community_access");
    // The derived colours come from the defaults, so this runs after both theme keys are set and
    // before a view is built that reads them.
    IMSettingsController::updateDerivedThemeColors();
    const CGRect screen = CGRectMake(0, 0, c.device.screenWidth, c.device.screenHeight);
    auto window = UIWindow::make(screen);
    auto tabs = SkTabController::make();
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    // No run-loop turn comes between showing the window and drawing it, so the layout is forced
    // here; otherwise the picture could hold views without their frames.
    window->layoutIfNeeded();
    const std::string tabsPng = outputPath(std::string("root-tabs-") + c.name + ".png");
    ASSERT_TRUE(UIViewWritePNG(window, tabsPng));
    // A point 2 in from the left and 2 up from the bottom lies on the tab bar at its very edge,
    // clear of icons and titles.
    EXPECT_EQ(pixelFromBottom(tabsPng, 2, 2), c.rgb) << "the tab bar is not in the theme's bar colour";

    auto pages = IMWelcomeViewController::make();
    // The welcome page is drawn by itself, outside the window, so nothing else gives it a size.
    // The 480 square makes the pixel read below, 240 up at the left edge, half-way up the page.
    pages->view()->setFrame(CGRectMake(0, 0, 480, 480));
    pages->view()->layoutIfNeeded();
    const std::string welcomePng = outputPath(std::string("welcome-") + c.name + ".png");
    ASSERT_TRUE(UIViewWritePNG(pages->view(), welcomePng));
    EXPECT_EQ(pixelFromBottom(welcomePng, 2, 240), c.rgb) << "the page is not on the theme's background";
  }
  // The access setting and the device profile are shared by the whole process, so tests that run
  // after this one would otherwise inherit the last case's values.
  defaults->removeObjectForKey("community_access");
  im_device_reset_profile();
}

// How many pixels of the PNG lie within 12 of "r g b" in every channel.
int pixelsNear(const std::string& png, const char* rgb) {
  std::string out;
  // The three numbers in rgb are split by the command line into argv[2] to argv[4]. getcolors
  // gives None when a picture has more colours than its limit, so the limit is the pixel count,
  // which cannot be exceeded. For "195 12 43" a red of 183 to 207 counts, which takes in slightly
  // blended edges.
  const int rc = runPython(
      "import sys\nfrom PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGB')\n"
      "want = [int(v) for v in sys.argv[2:5]]\n"
      "colors = im.getcolors(im.width * im.height)\n"
      "print(sum(n for n, p in colors if all(abs(a - b) <= 12 for a, b in zip(p, want))))\n",
      " " + png + " " + rgb, &out);
  EXPECT_EQ(rc, 0) << out;
  // Output that is not a number counts as 0, so a failed script also fails the "more than" checks
  // of the caller.
  return std::atoi(out.c_str());
}

// Taps the middle of the view a bar made for the item.
void tapItem(UITouchInjector& touches, const std::shared_ptr<UIBarButtonItem>& item) {
  auto view = item ? item->view() : nullptr;
  // The assertion leaves only this helper, not the test that called it. The caller goes on without
  // a tap, and its own check for the opened panel then stops it.
  ASSERT_TRUE(view) << "the item is not on a bar";
  const CGRect b = view->bounds();
  // Converting to a null view gives window coordinates, which the injector needs, as it was made
  // for the window and not for the bar.
  const CGPoint p = view->convertPointToView(CGPointMake(b.size.width / 2, b.size.height / 2), nullptr);
  touches.down(0, p, 1);
  touches.up(0, p, 1.05);
}

// The fake service, the forced network and the resource lookup are set once for the four cases.
// Each case then shows the home screen, waits for its data, draws it, taps the gear and draws
// again, so the two pictures of a case differ by the panel.
TEST(RootScreensPng, TheHomeScreenAndTheSettingsPanelItsGearOpensWearTheTheme) {
  im_set_main_thread();
  inkmoor_test::TempDir home;
  inkmoor_test::FakeCommunityService fake;
  fake.reply("/me", 200, R"({"id": 1001, "nickname": "Quill", "canLogout": true})");
  ns_container_set_path(home.path().string());
  // Both addresses lead to the fake, so user requests and layout requests built from them stay
  // inside the test.
  community_set_base_address(fake.baseAddress());
  community_set_storage_folder(fake.baseAddress());
  NetworkReachability::setForcedReachable(true);
  // A user kept from an earlier test would satisfy the wait below without the reply set above.
  IMNetwork::forgetUserInfo();
  IMNetwork::installResourceLookup();
  struct Case {
    const char* name;
    ImDeviceProfile device;
    const char* background;
    const char* rgb;
  } cases[] = {
      {"phone-dark", im_device_phone(), "#161616", "22 22 22"},
      {"pad-dark", im_device_pad_pro(), "#161616", "22 22 22"},
      {"phone-light", im_device_phone(), "#f0f0f0", "240 240 240"},
      {"pad-light", im_device_pad_pro(), "#f0f0f0", "240 240 240"},
  };
  auto defaults = NSUserDefaults::standardUserDefaults();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    im_device_set_profile(c.device);
    defaults->setObject(NSAny("#c30c2b"), "theme-primary");
    defaults->setObject(NSAny(c.background), "theme-background");
    IMSettingsController::updateDerivedThemeColors();
    auto window = UIWindow::make(CGRectMake(0, 0, c.device.screenWidth, c.device.screenHeight));
    auto screen = IMHomeController::make();
    // The navigation controller supplies the bar. Without it the gear's item would have no view
    // and tapItem would find nothing to tap.
    window->setRootViewController(UINavigationController::make(screen));
    window->makeKeyAndVisible();
    // The user and the home data come in separate replies in no fixed order, so the wait wants
    // both in the page's scope before the picture is taken, and gives up after 15 seconds.
    ASSERT_TRUE(im_run_loop_run_until(
        [&] {
          const NSAny& scope = screen->deck()->scope();
          return scope["currentUser"]["nickname"].isString() && scope["home"].isDictionary();
        },
        15));
    window->layoutIfNeeded();
    const std::string homePng = outputPath(std::string("home-") + c.name + ".png");
    ASSERT_TRUE(UIViewWritePNG(window, homePng));
    EXPECT_EQ(pixelFromBottom(homePng, 2, 2), c.rgb) << "the page is not on the theme's background";
    // The accent #c30c2b is 195 12 43 in decimals. The threshold of 2000 asks for a filled area,
    // which a few blended pixels cannot reach.
    EXPECT_GT(pixelsNear(homePng, "195 12 43"), 2000) << "no accent-coloured button was drawn";

    UITouchInjector touches(window);
    tapItem(touches, screen->navigationItem().leftBarButtonItem());
    // The cast gives null both when nothing was presented and when the controller shown is of
    // another type, so one check covers both.
    auto panel = std::dynamic_pointer_cast<IMDeckController>(screen->presentedViewController());
    ASSERT_TRUE(panel) << "the gear opened nothing";
    EXPECT_EQ(panel->layoutName(), "PanelSettings.json");
    std::set<std::string> actions;
    for (const auto& [view, action] : panel->deck()->buttonActionMap()) actions.insert(action);
    // The set folds repeated actions into one, and comparing whole sets fails on a missing action
    // as well as on an extra one. A new button in the panel has to be added here.
    EXPECT_EQ(actions, (std::set<std::string>{"welcome", "ios-settings"})) << "the panel offers an action nobody handles";
    window->layoutIfNeeded();
    const std::string settingsPng = outputPath(std::string("settings-") + c.name + ".png");
    ASSERT_TRUE(UIViewWritePNG(window, settingsPng));
    // The palette's blue drop appears nowhere on the home screen.
    EXPECT_EQ(pixelsNear(homePng, "93 168 244"), 0);
    // As the home picture has no pixel of this blue, those counted here belong to the panel; there
    // must be more than 800.
    EXPECT_GT(pixelsNear(settingsPng, "93 168 244"), 2 * 400) << "the panel's colour drops did not draw";
    // The panel is dismissed and the root released before the next case changes the device and the
    // theme, so no old screen reacts to them.
    screen->dismissViewControllerAnimated(false);
    window->setRootViewController(nullptr);
  }
  // From here on the process-wide settings are undone while the fake and the temporary folder
  // still exist; both are destroyed when the test returns, and nothing may still point at them.
  IMPanelHost::resourceJson() = nullptr;
  IMNetwork::forgetResources();
  IMNetwork::forgetUserInfo();
  NetworkReachability::setForcedReachable(std::nullopt);
  community_set_storage_folder("");
  community_set_base_address("");
  ns_container_set_path("");
  im_device_reset_profile();
}

}  // namespace
