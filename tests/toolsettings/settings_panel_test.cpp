// The tool panel's view-controller half: the two faces in one rectangle
// below the preview (with and without the bottom safe area), the bar
// buttons that flip them over 0.2 s, replacing the settings view, the
// natural size taken once and restored on a pad, and the current panel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "brushes/settings/BrushSettingsBase.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"
#include "tests/uikit/uikit_fixture.h"
#include "toolsettings/BrushSettingsPanel.h"
#include "toolsettings/IMParams.h"

namespace {

// A panel shaped like the tool panels: an 80-point preview over a presets
// view, a parameter panel as its settings view, and the two label buttons.
class FacePanel : public BrushSettingsPanel {
 public:
  explicit FacePanel(bool withSettingsView) : BrushSettingsPanel(BrushSettingsBase::make<BrushSettingsBase>()) {
    setOpacityTextLabel(UIButton::buttonWithType(UIButtonTypeCustom));
    setSizeTextLabel(UIButton::buttonWithType(UIButtonTypeCustom));
    if (withSettingsView) {
      params = IMParams::initWithParams(
          NSAny::array({"IMParamsSectionBegin", "Stroke", "IMParamsSlider", "Size", 1, 100, "%0.0f", "size",
                        "IMParamsSectionEnd"}),
          NSAny::dictionary({{"size", 12.0f}}));
      setSettingsView(params);
    }
    setPresetsViewTitle("Brushes");
    setSettingsViewTitle("Edit Brush");
  }
  void viewDidLoad() override {
    BrushSettingsPanel::viewDidLoad();
    const CGRect b = view()->bounds();
    preview = UIView::make(CGRectMake(0, 0, b.size.width, 80));
    presets = UIView::make(CGRectMake(0, 80, b.size.width, b.size.height - 80));
    view()->addSubview(preview);
    view()->addSubview(presets);
    setPreviewView(preview);
    setPresetsView(presets);
    navigationItem().setTitle(presetsViewTitle());
    navigationItem().setLeftBarButtonItem(buttonForEdit());
  }
  std::shared_ptr<IMParams> params;
  std::shared_ptr<UIView> preview, presets;
};

bool same_image(const std::shared_ptr<UIImage>& a, const char* name) {
  auto b = UIImage::imageNamed(name);
  return a && b && UIImagePNGRepresentation(a) == UIImagePNGRepresentation(b);
}

class SettingsPanelTest : public UIKitTest {
 protected:
  void SetUp() override {
    UIKitTest::SetUp();
    useProfile(im_device_phone());
  }
  void TearDown() override {
    window_->setHidden(true);
    UIKitTest::TearDown();
  }
  // A window filling the screen of the profile, with a plain root.
  void useProfile(const ImDeviceProfile& profile) {
    if (window_) window_->setHidden(true);
    im_device_set_profile(profile);
    window_ = UIWindow::make(UIScreen::mainScreen()->bounds());
    root_ = UIViewController::make();
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
  }
  // The panel in a navigation controller presented in the given style.
  std::shared_ptr<UINavigationController> present(const std::shared_ptr<BrushSettingsPanel>& panel,
                                                  UIModalPresentationStyle style) {
    auto navigation = UINavigationController::make(panel);
    navigation->setModalPresentationStyle(style);
    root_->presentViewController(navigation, false);
    window_->layoutIfNeeded();
    return navigation;
  }
  std::shared_ptr<UIViewController> root_;
};

TEST_F(SettingsPanelTest, BothFacesFillTheRectangleBelowThePreview) {
  struct Case {
    bool pad;
    UIModalPresentationStyle style;
    CGFloat bottomInset;  // taken off the faces
  };
  const Case cases[] = {
      {false, UIModalPresentationFullScreen, 34},
      {true, UIModalPresentationFullScreen, 20},
      {true, UIModalPresentationFormSheet, 0},
      // A sheet on a phone covers the screen but keeps its style: the faces
      // reach the bottom.
      {false, UIModalPresentationFormSheet, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pad ? "pad" : "phone") + " style " + std::to_string(c.style));
    useProfile(c.pad ? im_device_pad_pro() : im_device_phone());
    auto panel = BrushSettingsPanel::make<FacePanel>(true);
    present(panel, c.style);
    const CGRect frame = panel->view()->frame();
    const CGRect face = CGRectMake(frame.origin.x, 80, frame.size.width, frame.size.height - 80 - c.bottomInset);
    // Shown full screen, the presets view takes the rectangle as it appears.
    if (c.bottomInset > 0) {
      EXPECT_TRUE(CGRectEqualToRect(panel->presets->frame(), face));
    }

    panel->navigationItem().leftBarButtonItem()->performAction();
    EXPECT_TRUE(panel->isEditing());
    EXPECT_EQ(panel->params->superview(), panel->view());
    EXPECT_TRUE(CGRectEqualToRect(panel->params->frame(), face));
    ASSERT_EQ(panel->params->slidersFor("size").size(), 1u);  // controls built
    auto slider = panel->params->slidersFor("size")[0];
    EXPECT_EQ(panel->presets->alpha(), 0);
    EXPECT_EQ(panel->params->alpha(), 1);
    EXPECT_EQ(panel->navigationItem().title(), "Edit Brush");
    EXPECT_TRUE(same_image(panel->navigationItem().leftBarButtonItem()->image(), BrushSettingsPanel::kBackImage));

    panel->navigationItem().leftBarButtonItem()->performAction();
    EXPECT_FALSE(panel->isEditing());
    EXPECT_EQ(panel->presets->alpha(), 1);
    EXPECT_EQ(panel->params->alpha(), 0);
    EXPECT_EQ(panel->navigationItem().title(), "Brushes");
    EXPECT_TRUE(same_image(panel->navigationItem().leftBarButtonItem()->image(), BrushSettingsPanel::kEditImage));

    panel->switchToEdit();  // the same controls, not built again
    EXPECT_EQ(panel->params->slidersFor("size").at(0), slider);
  }
}

TEST_F(SettingsPanelTest, SwitchingFacesTakesAFifthOfASecond) {
  auto panel = BrushSettingsPanel::make<FacePanel>(true);
  present(panel, UIModalPresentationFullScreen);
  panel->switchToEdit();
  EXPECT_TRUE(panel->isSwitchingFaces());
  wait(0.19);
  EXPECT_TRUE(panel->isSwitchingFaces());
  wait(0.02);
  EXPECT_FALSE(panel->isSwitchingFaces());
}

TEST_F(SettingsPanelTest, WithoutSettingsViewOnlyThePresetsFadeAndTheTitleChanges) {
  auto panel = BrushSettingsPanel::make<FacePanel>(false);
  present(panel, UIModalPresentationFullScreen);
  const size_t views = panel->view()->subviews().size();
  panel->switchToEdit();
  EXPECT_TRUE(panel->isEditing());
  EXPECT_EQ(panel->presets->alpha(), 0);
  EXPECT_EQ(panel->navigationItem().title(), "Edit Brush");
  EXPECT_EQ(panel->view()->subviews().size(), views);
  panel->switchToEdit();
  EXPECT_EQ(panel->presets->alpha(), 1);
  EXPECT_EQ(panel->navigationItem().title(), "Brushes");
}

TEST_F(SettingsPanelTest, ANewSettingsViewTakesThePlaceOfTheOneShown) {
  auto panel = BrushSettingsPanel::make<FacePanel>(true);
  present(panel, UIModalPresentationFullScreen);
  // Before the edit face was shown the view is only remembered.
  auto first = UIView::make(CGRectMake(1, 2, 3, 4));
  panel->setSettingsView(first);
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_TRUE(CGRectEqualToRect(first->frame(), panel->params->frame()));
  panel->switchToEdit();
  const CGRect face = first->frame();
  EXPECT_EQ(first->superview(), panel->view());

  auto second = UIView::make();
  panel->setSettingsView(second);
  EXPECT_EQ(panel->settingsView(), second);
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(second->superview(), panel->view());
  EXPECT_TRUE(CGRectEqualToRect(second->frame(), face));
}

TEST_F(SettingsPanelTest, NaturalSizeIsTakenOnceAndRestoredOnAPad) {
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "pad" : "phone");
    useProfile(pad ? im_device_pad_pro() : im_device_phone());
    auto panel = BrushSettingsPanel::make<FacePanel>(true);
    panel->view()->setFrame(CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(panel->opacityTextLabel()->titleForState(UIControlStateNormal), "Opacity");
    EXPECT_EQ(panel->sizeTextLabel()->titleForState(UIControlStateNormal), "Size");
    auto navigation = present(panel, UIModalPresentationFormSheet);
    const CGSize natural = panel->view()->bounds().size;
    EXPECT_TRUE(CGSizeEqualToSize(panel->initialSize(), natural));
    EXPECT_GT(natural.width, 0);

    // A popover squeezed the view; leaving restores the size on a pad only.
    panel->view()->setBounds(CGRectMake(0, 0, 200, 100));
    root_->dismissViewControllerAnimated(false);
    wait(0.3);
    const CGSize after = panel->view()->bounds().size;
    EXPECT_TRUE(CGSizeEqualToSize(after, pad ? natural : CGSizeMake(200, 100)));

    // Later appearances keep the first size.
    panel->view()->setBounds(CGRectMake(0, 0, 250, 150));
    root_->presentViewController(navigation, false);
    window_->layoutIfNeeded();
    EXPECT_TRUE(CGSizeEqualToSize(panel->initialSize(), natural));
    root_->dismissViewControllerAnimated(false);
    wait(0.3);
  }
}

TEST_F(SettingsPanelTest, TheNewestPanelIsTheCurrentOne) {
  auto a = BrushSettingsPanel::make<FacePanel>(false);
  std::weak_ptr<BrushSettingsPanel> weakA = a;
  auto b = BrushSettingsPanel::initWithSettings(BrushSettingsBase::make<BrushSettingsBase>());
  EXPECT_EQ(BrushSettingsPanel::sharedInstance(), b);
  EXPECT_EQ(BrushSettingsBase::sharedInstance(), b->settings());
  a.reset();
  EXPECT_TRUE(weakA.expired());  // the slot held only the newest
}

}  // namespace
