// The tool panels built in code as a person sees them on a phone, in the
// dark theme: the simple tools' panels and the selection panel, each in a
// window of the panel's own size away from the screen's edges (where its
// popover shows it, clear of the status bar), and both faces of the pen
// panel in its navigation controller. PIL opens every picture and finds
// more than a flat background in it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "brushes/settings/BrushBlurSettings.h"
#include "brushes/settings/BrushFillSettings.h"
#include "brushes/settings/BrushPixelsSettings.h"
#include "brushes/settings/BrushSelectSettings.h"
#include "brushes/settings/BrushSketchySettings.h"
#include "brushes/settings/BrushSmoothSettings.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_paths.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/test_support.h"
#include "tests/toolsettings/external/dark_theme_fixture.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationController.h"
#include "tests/toolsettings/pen_panel_fixture.h"
#include "toolsettings/BrushSettingsPanel.h"
#include "toolsettings/IMParams.h"
#include "toolsettings/ToolPresets.h"
#include "util/json_file.h"

namespace {

using namespace inkmoor_test;

// Where a popover sits on a phone screen: below the status bar.
constexpr CGPoint kPopoverOrigin{20, 120};

class SimplePanelsPng : public DarkThemeTest {
 protected:
  void SetUp() override {
    DarkThemeTest::SetUp();
    ns_container_set_path(home_.path().string());
    im_device_set_profile(im_device_phone());
    IMPanelHost::resourceJson() = [](const std::string& layout) {
      return json_load_file((sourceDir() / "resources" / layout).string());
    };
  }
  void TearDown() override {
    if (window_) window_->setHidden(true);
    IMPanelHost::resourceJson() = nullptr;
    ns_container_set_path("");
    DarkThemeTest::TearDown();
  }
  std::string render(const std::shared_ptr<BrushSettingsBase>& settings, const std::string& name) {
    auto panel = BrushSettingsPanel::initWithSettings(settings);
    if (window_) window_->setHidden(true);
    const CGSize size = panel->view()->bounds().size;
    window_ = UIWindow::make(CGRectMake(kPopoverOrigin.x, kPopoverOrigin.y, size.width, size.height));
    window_->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
    window_->setRootViewController(panel);
    window_->makeKeyAndVisible();
    im_run_loop_run_for(0.1);
    window_->layoutIfNeeded();
    const std::string path = outputPath("simple-panels-" + name + ".png");
    EXPECT_TRUE(UIViewWritePNG(window_, path, 2));
    return path;
  }
  // PIL opens each picture and finds more than a flat background.
  void expectPictures(const std::vector<std::string>& pictures);
  TempDir home_;
  std::shared_ptr<UIWindow> window_;
};

TEST_F(SimplePanelsPng, EveryPanelOnAPhone) {
  std::vector<std::string> pictures;
  pictures.push_back(render(BrushSettingsBase::make<BrushSmoothSettings>(), "smooth"));
  pictures.push_back(render(BrushSettingsBase::make<BrushSketchySettings>(), "sketchy"));
  auto pixels = BrushSettingsBase::make<BrushPixelsSettings>();
  pixels->setShape(2);  // the 3D row shows disabled
  pictures.push_back(render(pixels, "pixels"));
  pictures.push_back(render(BrushSettingsBase::make<BrushFillSettings>(), "fill"));
  pictures.push_back(render(BrushSettingsBase::make<BrushBlurSettings>(), "blur"));
  pictures.push_back(render(BrushSettingsBase::make<BrushSelectSettings>(), "select"));
  expectPictures(pictures);
}

// The pen panel as the drawing screen shows it on a phone: in a navigation
// controller of 320 x 546, first its preset face, then its edit face with
// the Gel Pen's parameters.
TEST_F(SimplePanelsPng, BothFacesOfThePenPanel) {
  NSUserDefaults::resetStandardUserDefaults();
  ToolPresets::resetCaches();
  ToolPresets::install();
  NSBundle::setMainBundlePath((sourceDir() / "resources").string());
  IMParams::install();
  auto tool = pen_panel_fixture::makePenTool("Pen");
  auto panel = BrushSettingsPanel::initWithSettings(tool->settings);
  auto navigation = UINavigationController::make(panel);
  IMStyle::styleNavigationBar(*navigation->navigationBar());
  window_ = UIWindow::make(CGRectMake(kPopoverOrigin.x, kPopoverOrigin.y, 320, 546));
  window_->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  window_->setRootViewController(navigation);
  window_->makeKeyAndVisible();
  im_run_loop_run_for(0.1);
  window_->layoutIfNeeded();
  std::vector<std::string> pictures{outputPath("pen-panel-presets.png"), outputPath("pen-panel-edit.png")};
  EXPECT_TRUE(UIViewWritePNG(window_, pictures[0], 2));
  panel->navigationItem().leftBarButtonItem()->performAction();
  im_run_loop_run_for(BrushSettingsPanel::kSwitchDuration + 0.05);
  window_->layoutIfNeeded();
  ASSERT_TRUE(panel->isEditing());
  EXPECT_TRUE(UIViewWritePNG(window_, pictures[1], 2));
  expectPictures(pictures);
  window_->setHidden(true);
  window_ = nullptr;
  navigation = nullptr;
  panel = nullptr;
  ParamsPanel::setFactory(nullptr);
  BrushPresetStore::setShared(nullptr);
  ToolPresets::resetCaches();
  NSBundle::setMainBundlePath("");
  NSUserDefaults::resetStandardUserDefaults();
}

void SimplePanelsPng::expectPictures(const std::vector<std::string>& pictures) {
  std::string args;
  for (const auto& p : pictures) args += p + " ";
  std::string out;
  const int rc = runPython(
      "import sys\n"
      "from PIL import Image\n"
      "for p in sys.argv[1:]:\n"
      "    im = Image.open(p)\n"
      "    im.load()\n"
      "    print(im.width > 0 and im.height > 0, len(set(im.convert('RGB').getdata())) > 8)\n",
      args, &out);
  ASSERT_EQ(rc, 0) << out;
  std::string expected;
  for (size_t i = 0; i < pictures.size(); ++i) expected += "True True\n";
  EXPECT_EQ(out, expected);
}

}  // namespace
