// The first screen after a cold start on a phone and on a tablet: the root
// tabs with the welcome pages over them, in the default dark theme. The
// PNGs stay in tests-output/ for a person to look at; PIL finds the
// theme's background in them.
#include <gtest/gtest.h>

#include "tests/app/launch_fixture.h"
#include "platform/uikit/UIViewRenderer.h"

namespace {

using inkmoor_test::outputPath;
using inkmoor_test::runPython;

TEST_F(LaunchTest, TheFirstScreenAfterAColdStartOnAPhoneAndATablet) {
  struct Case {
    const char* name;
    ImDeviceProfile device;
  } cases[] = {{"phone", im_device_phone()}, {"pad", im_device_pad_pro()}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    im_device_set_profile(c.device);
    device_reset();
    launch();
    ASSERT_TRUE(delegate_->skController());
    ASSERT_TRUE(delegate_->viewController()->presentedViewController());
    // The crossfade from the loading screen has finished.
    im_run_loop_run_for(0.5);
    const std::string png = outputPath(std::string("first-screen-cold-") + c.name + ".png");
    ASSERT_TRUE(UIViewWritePNG(delegate_->window(), png));
    std::string out;
    const int rc = runPython(
        "import sys\nfrom PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGB')\n"
        "print(im.width, im.height)\n"
        "colors = im.getcolors(im.width * im.height)\n"
        "dark = sum(n for n, p in colors if all(abs(a - 22) <= 12 for a in p))\n"
        "print('dark' if dark > im.width * im.height // 10 else 'light')\n",
        " " + png, &out);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("dark"), std::string::npos) << out;
  }
}

}  // namespace
