// The stamp brush editor as a person sees it on a phone, in the dark theme:
// each of the Brush panel's five tabs with a preset that has a tip and a
// texture, and the Smudge panel's first tab. PIL opens every picture; the
// tabs must differ from one another.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/settings/BrushPresetStore.h"
#include "documents/Util.h"
#include "panels/IMIconStrip.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/test_support.h"
#include "tests/toolsettings/external/dark_theme_fixture.h"
#include "toolsettings/BrushAirbrushSettingsPanel.h"
#include "toolsettings/IMParams.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"
#include "util/image.h"
#include "util/json_file.h"

namespace {

namespace fs = std::filesystem;
using namespace inkmoor_test;

// A grey picture: a soft round tip, or a grain of stripes.
std::shared_ptr<UIImage> greyImage(bool tip) {
  const uint32_t n = 64;
  std::vector<uint8_t> grey(n * n);
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 31.5f;
      // The tip runs from black in the middle to white at the rim and beyond. The grain is
      // diagonal: on row 0, x = 0..3 give 200 and x = 4..7 give 60, and the next row has the bands
      // one pixel further left.
      grey[y * n + x] = tip ? uint8_t(255 * std::clamp(d, 0.0f, 1.0f)) : uint8_t(((x + y) / 4) % 2 ? 60 : 200);
    }
  return image_from_gray_bytes(grey.data(), n, n);
}

// Opens a tool's editor in a window with a phone's profile, against a temporary container. A test
// writes its preset files first, then calls openEditFace, which builds the window that tap() and
// the pictures need.
class AirbrushPanelPng : public DarkThemeTest {
 protected:
  void SetUp() override {
    DarkThemeTest::SetUp();
    ns_container_set_path(home_.path().string());
    NSBundle::setMainBundlePath((sourceDir() / "resources").string());
    NSUserDefaults::resetStandardUserDefaults();
    ToolPresets::resetCaches();
    ToolPresets::install();
    IMParams::install();
    im_device_set_profile(im_device_phone());
  }
  // Thumbnail work and queued blocks finish first, while the window and the container path still
  // stand. The process-wide state is reset after that, and the base class goes last, as it came
  // first in SetUp.
  void TearDown() override {
    ToolPreset::waitForThumbnails();
    im_run_loop_drain();
    if (window_) window_->setHidden(true);
    window_ = nullptr;
    ParamsPanel::setFactory(nullptr);
    BrushPresetStore::setShared(nullptr);
    ToolPresets::resetCaches();
    NSUserDefaults::resetStandardUserDefaults();
    NSBundle::setMainBundlePath("");
    ns_container_set_path("");
    DarkThemeTest::TearDown();
  }
  // Three rounds, because a turn of the run loop can ask for more thumbnails or another layout;
  // the next round then waits for those too.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      ToolPreset::waitForThumbnails();
      im_run_loop_run_for(0.2);
      window_->layoutIfNeeded();
    }
  }
  // The tool's panel on the phone's screen, showing its edit face.
  std::shared_ptr<IMParams> openEditFace(const std::string& tool) {
    // The test opens Brush and then Smudge, so the earlier window leaves the screen before the new
    // one takes its place.
    if (window_) window_->setHidden(true);
    auto settings = BrushSettingsBase::make<BrushAirbrushSettings>(tool);
    panel_ = std::dynamic_pointer_cast<BrushAirbrushSettingsPanel>(BrushSettingsPanel::initWithSettings(settings));
    window_ = UIWindow::make(UIScreen::mainScreen()->bounds());
    window_->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
    auto navigation = UINavigationController::make(panel_);
    IMStyle::styleNavigationBar(*navigation->navigationBar());
    window_->setRootViewController(navigation);
    window_->makeKeyAndVisible();
    // The injector is made for one window, so it is replaced together with the window; tap() would
    // otherwise still work through the hidden one.
    injector_ = std::make_unique<UITouchInjector>(window_);
    settle();
    panel_->switchToEdit();
    settle();
    // Null if the params are of another class, which the caller has to check.
    return std::dynamic_pointer_cast<IMParams>(settings->params());
  }
  void tap(const std::shared_ptr<UIView>& view) {
    // Converting to a null view gives window coordinates, so the tap lands on the view's middle
    // however deeply it is nested.
    const CGRect r = view->convertRectToView(view->bounds(), nullptr);
    const CGPoint p{CGRectGetMidX(r), CGRectGetMidY(r)};
    injector_->down(1, p, im_clock_now());
    injector_->up(1, p, im_clock_now() + 0.05);
    settle();
  }

  TempDir home_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<BrushAirbrushSettingsPanel> panel_;
  std::unique_ptr<UITouchInjector> injector_;
};

TEST_F(AirbrushPanelPng, FiveTabsOfTheBrushAndTheSmudgesFirst) {
  const fs::path folder = fs::path(Util::getPrivateDocsDir()) / "Presets" / "Brush" / "Wet Chalk";
  fs::create_directories(folder);
  json_save_file_pretty((folder / "settings.json").string(),
                        NSAny::dictionary({{"presetName", "Wet Chalk"},
                                           {"presetTool", "Brush"},
                                           {"alphaFile", "0.png"},
                                           {"notes", "Grainy chalk that smears"},
                                           {"tags", NSAny::array({"chalk", "dry"})},
                                           {"mixMode", 3},
                                           {"spacing", 0.1},
                                           {"taperMode", 2},
                                           {"jitterColorMode", 3},
                                           {"build", 212000},
                                           {"pattern", NSAny::dictionary({{"file", "pattern.png"}, {"mode", "subtract"},
                                                                          {"style", "moving"}, {"strength", 0.6}})}}));
  ASSERT_TRUE(ns_data_write_to_file(UIImagePNGRepresentation(greyImage(true)), (folder / "0.png").string(), true));
  ASSERT_TRUE(
      ns_data_write_to_file(UIImagePNGRepresentation(greyImage(false)), (folder / "pattern.png").string(), true));

  std::string pictures;
  // The ASSERT returns from the lambda alone, not from the test. A picture that fails to be
  // written stays out of the list, and the output below then has too few lines.
  auto picture = [&](const std::string& name) {
    const std::string path = outputPath("airbrush-panel-" + name + ".png");
    // Two pixels per point: a screen of 414 x 896 points gives the 828 x 1792 expected below.
    ASSERT_TRUE(UIViewWritePNG(window_, path, 2));
    pictures += path + " ";
  };
  auto params = openEditFace("Brush");
  ASSERT_NE(params, nullptr);
  ASSERT_EQ(params->tabs().size(), 5u);
  for (size_t tab = 0; tab < 5; ++tab) {
    tap(params->tabStrip()->boxes().at(tab));
    EXPECT_EQ(params->tabStrip()->selected(), params->tabs()[tab].first);
    picture(params->tabs()[tab].first);
  }
  params = openEditFace("Smudge");
  ASSERT_NE(params, nullptr);
  picture("smudge-first");

  std::string out;
  // Prints the size of each picture and whether it has more than 8 colours, which a blank one
  // would not. The difference of two identical pictures has no bounding box, so the last line is
  // True when all 15 pairs differ.
  const int rc = runPython(
      "import sys\n"
      "from PIL import Image, ImageChops\n"
      "ims = [Image.open(p).convert('RGB') for p in sys.argv[1:]]\n"
      "for im in ims:\n"
      "    print(im.size, len(set(im.getdata())) > 8)\n"
      "print(all(ImageChops.difference(a, b).getbbox() for i, a in enumerate(ims) for b in ims[i + 1:]))\n",
      pictures, &out);
  ASSERT_EQ(rc, 0) << out;
  std::string expected;
  for (int i = 0; i < 6; ++i) expected += "(828, 1792) True\n";
  EXPECT_EQ(out, expected + "True\n");
}

}  // namespace
