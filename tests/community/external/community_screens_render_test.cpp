// The web app screen on a phone and a pad, and the sign-in screen in both
// modes, as a person sees them: written as PNG files that PIL opens
// (INKMOOR_KEEP_PNG=<prefix> keeps copies as <prefix>-<name>.png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "community/IMLoginViewController.h"
#include "community/SkCommunityController.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/web/WKWebView.h"
#include "tests/community/community_screen_fixture.h"

namespace {

class CommunityScreensRenderTest : public CommunityScreenTest {
 protected:
  // Returns nothing because ASSERT_TRUE leaves the function with a bare return. A failure there
  // ends this helper but not the calling test, which goes on to its next screen.
  void write(const std::string& name, CGSize screen) {
    window_->layoutIfNeeded();
    const std::string png = (home_.path() / (name + ".png")).string();
    ASSERT_TRUE(UIViewWritePNG(window_, png));
    if (const char* keep = std::getenv("INKMOOR_KEEP_PNG")) UIViewWritePNG(window_, std::string(keep) + "-" + name + ".png");
    std::string out;
    // The script accepts a picture at one or two pixels per point, so a screen 414 points wide may
    // be 414 or 828 pixels across. More than 8 distinct colours rules out a blank or nearly empty
    // picture.
    EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
assert im.size[0] == int(sys.argv[2]) * 2 or im.size[0] == int(sys.argv[2]), im.size
colours = len(set(im.convert("RGB").getdata()))
assert colours > 8, colours
)",
                                      png + " " + std::to_string(int(screen.width)), &out),
              0)
        << out;
  }
  // Sets the device profile before a screen is made, resizes the window to match, and returns the
  // size so that write can check the picture's width.
  CGSize useDevice(const ImDeviceProfile& device) {
    im_device_set_profile(device);
    const CGSize screen = CGSizeMake(device.screenWidth, device.screenHeight);
    window_->setFrame(CGRectMake(0, 0, screen.width, screen.height));
    return screen;
  }
};

TEST_F(CommunityScreensRenderTest, WebAppScreenOnPhoneAndPad) {
  fake_.reply("/", 200, "<title>Community</title>", "text/html");
  struct Case {
    const char* name;
    ImDeviceProfile device;
  } cases[] = {{"webapp-phone", im_device_phone()}, {"webapp-pad", im_device_pad_pro()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CGSize screen = useDevice(c.device);
    auto app = SkCommunityController::make();
    showInTabs(app);
    // The title comes from the served page, so seeing it proves that the page was loaded and read
    // before the picture is taken.
    ASSERT_TRUE(waitUntil([&] { return app->webView()->title() == "Community"; }));
    // The title can be known before the page is drawn, so the screen gets another second to
    // settle.
    wait(1);
    write(c.name, screen);
  }
}

TEST_F(CommunityScreensRenderTest, SignInScreenInBothModes) {
  const CGSize screen = useDevice(im_device_phone());
  for (bool linking : {false, true}) {
    auto login = IMLoginViewController::make();
    // The mode is chosen before the controller goes into a window, so the view is built for it
    // from the start and the title matches below.
    login->setLinkingToAppleID(linking);
    auto nav = UINavigationController::make(login);
    window_->setRootViewController(nav);
    wait(1);
    EXPECT_EQ(login->navigationItem().title(), linking ? "Link to Apple ID" : "Sign in");
    write(linking ? "signin-link" : "signin", screen);
  }
}

}  // namespace
