// The tool list and a tool panel as a person sees them, in the dark theme:
// the list with the advanced blends on a phone (full screen) and on a pad
// (popover-sized), and a panel on its preset face and on its edit face.
// PIL opens every picture; the two faces must differ where the faces are.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brushes/settings/BrushSettingsBase.h"
#include "panels/IMStyle.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/test_support.h"
#include "tests/toolsettings/external/dark_theme_fixture.h"
#include "toolsettings/BrushSettingsPanel.h"
#include "toolsettings/IMParams.h"
#include "toolsettings/IMToolsViewController.h"
#include "util/UIColorAdditions.h"

namespace {

using namespace inkmoor_test;

// A stamp-brush-like panel: a preview strip, a list of presets, and a
// parameter panel to edit them.
class PicturePanel : public BrushSettingsPanel {
 public:
  PicturePanel() : BrushSettingsPanel(BrushSettingsBase::make<BrushSettingsBase>()) {
    values_ = NSAny::dictionary({{"size", 24.0f}, {"opacity", 0.8f}, {"blend", 1}, {"pressure", true}});
    params_ = IMParams::initWithParams(
        NSAny::array({"IMParamsSectionBegin", "Stroke", "IMParamsSlider", "Size", 1, 100, "%0.0f", "size",
                      "IMParamsSlider", "Opacity", 0, 1, "%0.0f%%", "opacity", "IMParamsSegment", "Blend",
                      NSAny::array({"Over", "On", "Erase"}), NSAny::array({0, 1, 2}), "blend", "IMParamsSwitch",
                      "Pressure", "pressure", "IMParamsSectionEnd"}),
        values_);
    setSettingsView(params_);
    setPresetsViewTitle("Brush");
    setSettingsViewTitle("Edit Brush");
  }
  void viewDidLoad() override {
    BrushSettingsPanel::viewDidLoad();
    const CGRect b = view()->bounds();
    view()->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
    auto preview = UIView::make(CGRectMake(0, 0, b.size.width, 90));
    preview->setBackgroundColor(color_from_rgb_hex(0xf4f1ea));
    auto stroke = UILabel::make();
    stroke->setText("~ preview ~");
    stroke->setTextColor(color_from_rgb_hex(0x202020));
    stroke->setTextAlignment(NSTextAlignmentCenter);
    stroke->setFrame(preview->bounds());
    preview->addSubview(stroke);
    auto presets = UIView::make(CGRectMake(0, 90, b.size.width, b.size.height - 90));
    const char* names[] = {"Soft Round", "Hard Round", "Charcoal", "Ink Pen", "Watercolour"};
    for (int i = 0; i < 5; ++i) {
      auto row = UILabel::make();
      row->setFrame(CGRectMake(16, 12 + 44 * i, b.size.width - 32, 36));
      row->setText(names[i]);
      row->setBackgroundColor(IMStyle::color(i == 0 ? kIMStyleSelection : kIMStyleBtnDefaultBg));
      IMStyle::styleLabel(*row, 17);
      presets->addSubview(row);
    }
    view()->addSubview(preview);
    view()->addSubview(presets);
    setPreviewView(preview);
    setPresetsView(presets);
    navigationItem().setTitle(presetsViewTitle());
    navigationItem().setLeftBarButtonItem(buttonForEdit());
  }

 private:
  NSAny values_;
  std::shared_ptr<IMParams> params_;
};

class ToolPanelsPng : public DarkThemeTest {
 protected:
  void TearDown() override {
    if (window_) window_->setHidden(true);
    NSUserDefaults::resetStandardUserDefaults();
    DarkThemeTest::TearDown();
  }
  // A navigation controller around `root` filling a window of `frame`.
  std::shared_ptr<UINavigationController> show(const std::shared_ptr<UIViewController>& root, CGRect frame) {
    if (window_) window_->setHidden(true);
    window_ = UIWindow::make(frame);
    window_->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
    auto navigation = UINavigationController::make(root);
    IMStyle::styleNavigationBar(*navigation->navigationBar());
    navigation->view()->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
    window_->setRootViewController(navigation);
    window_->makeKeyAndVisible();
    settle(0.1);
    return navigation;
  }
  void settle(double seconds) {
    im_run_loop_run_for(seconds);
    window_->layoutIfNeeded();
  }
  std::string picture(const std::string& name) {
    const std::string path = outputPath("tool-panels-" + name + ".png");
    EXPECT_TRUE(UIViewWritePNG(window_, path, 2));
    return path;
  }
  // The tool list with Smudge chosen and drawing "On".
  std::string toolList(const ImDeviceProfile& profile, CGRect frame, const std::string& name) {
    im_device_set_profile(profile);
    NSUserDefaults::standardUserDefaults()->setBool(true, IMToolsViewController::kAdvancedBlendsKey);
    auto tools = std::make_shared<IMToolsViewController>();
    tools->setTitle("Tools");
    show(tools, frame.size.width > 0 ? frame : UIScreen::mainScreen()->bounds());
    tools->table()->selectRowAtIndexPath({0, 10}, false, UITableViewScrollPositionMiddle);
    tools->segment()->setSelectedSegmentIndex(1);
    settle(0.1);
    return picture(name);
  }
  std::shared_ptr<UIWindow> window_;
};

TEST_F(ToolPanelsPng, ToolListsAndBothFacesOfAPanel) {
  std::vector<std::string> pictures;
  pictures.push_back(toolList(im_device_phone(), CGRectZero, "list-phone"));
  pictures.push_back(toolList(im_device_pad_pro(), CGRectMake(0, 0, 300, 620), "list-pad"));

  im_device_set_profile(im_device_phone());
  auto panel = BrushSettingsPanel::make<PicturePanel>();
  show(panel, UIScreen::mainScreen()->bounds());
  pictures.push_back(picture("panel-presets"));
  panel->navigationItem().leftBarButtonItem()->performAction();
  settle(BrushSettingsPanel::kSwitchDuration + 0.05);
  ASSERT_TRUE(panel->isEditing());
  pictures.push_back(picture("panel-edit"));

  std::string args;
  for (const auto& p : pictures) args += p + " ";
  std::string out;
  int rc = runPython(
      "import sys\n"
      "from PIL import Image, ImageChops\n"
      "ims = [Image.open(p) for p in sys.argv[1:]]\n"
      "for im in ims:\n"
      "    im.load()\n"
      "    print(im.mode, im.size, len(set(im.convert('RGB').getdata())) > 8)\n"
      "a, b = ims[2].convert('RGB'), ims[3].convert('RGB')\n"
      "box = ImageChops.difference(a, b).getbbox()\n"
      "print('faces differ below the preview', box is not None and box[3] > a.size[1] // 3)\n",
      args, &out);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out,
            "RGBA (828, 1792) True\n"
            "RGBA (600, 1240) True\n"
            "RGBA (828, 1792) True\n"
            "RGBA (828, 1792) True\n"
            "faces differ below the preview True\n");
}

}  // namespace
