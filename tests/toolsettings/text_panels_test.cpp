// The vector and text tools' panels over their settings: the controls a
// new vector panel shows, the change bits each text control hands to the
// edited text, and the style the text panel takes from the edited text's
// selection when it appears.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "brushes/settings/BrushTextSettings.h"
#include "brushes/settings/BrushVectorSettings.h"
#include "panels/IMSliderGroup.h"
#include "platform/foundation/ns_paths.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISwitch.h"
#include "tests/toolsettings/tool_panel_fixture.h"
#include "toolsettings/BrushTextSettingsPanel.h"
#include "toolsettings/BrushVectorSettingsPanel.h"
#include "toolsettings/IMParams.h"

namespace {

// Stands for the edited text: records the change bits and answers the
// selection's style as told.
class TextTargetSpy : public TextSettingsTarget {
 public:
  std::vector<unsigned> changes;
  bool ignoring = false;
  int align = 0;
  CTFontRef font;
  double tracking = 0, leading = 0;

  void textSettingsChanged(unsigned changed) override {
    if (!ignoring) changes.push_back(changed);
  }
  void setIgnoreSettingsChanges(bool ignore) override { ignoring = ignore; }
  int selectionAlignment() const override { return align; }
  CTFontRef selectionFontTracking(double* t, double* l) const override {
    *t = tracking;
    *l = leading;
    return font;
  }
};

class ToolPanelsTest : public ToolSettingsPanelTest {
 protected:
  static std::string shown(const std::shared_ptr<IMParams>& params, const std::string& variable) {
    return params->slidersFor(variable).at(0)->right()->titleForState(UIControlStateNormal);
  }
  // The text panel in a navigation controller on screen, with the spy attached.
  std::shared_ptr<BrushTextSettingsPanel> shownTextPanel() {
    auto panel = panelFor<BrushTextSettingsPanel, BrushTextSettings>();
    panel->text()->setTextController(spy_);
    navigation_ = UINavigationController::make(panel);
    window_->setRootViewController(navigation_);
    window_->layoutIfNeeded();
    spy_->changes.clear();
    return panel;
  }
  std::shared_ptr<TextTargetSpy> spy_ = std::make_shared<TextTargetSpy>();
  std::shared_ptr<UINavigationController> navigation_;
};

TEST_F(ToolPanelsTest, ANewVectorPanelShowsTheDefaults) {
  auto panel = panelFor<BrushVectorSettingsPanel, BrushVectorSettings>();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->className(), "BrushVectorSettings");
  ASSERT_TRUE(panel->isViewLoaded());  // built by the initialiser
  const auto params = panel->params();
  EXPECT_EQ(shown(params, "size"), "1");
  EXPECT_EQ(shown(params, "opacity"), "100%");
  EXPECT_EQ(shown(params, "simplify"), "1");
  const std::pair<const char*, bool> switches[] = {
      {"smooth", true}, {"autoloop", false}, {"fill", true}, {"gradient", false}};
  for (const auto& [variable, on] : switches) {
    ASSERT_TRUE(params->switchFor(variable)) << variable;
    EXPECT_EQ(params->switchFor(variable)->isOn(), on) << variable;
  }
  // A switch the user turns is applied at once.
  params->switchFor("autoloop")->setOn(true);
  params->switchFor("autoloop")->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_TRUE(panel->vector()->autoLoop());
}

TEST_F(ToolPanelsTest, EachTextControlSendsItsChangeBits) {
  auto panel = shownTextPanel();
  const auto params = panel->params();
  ASSERT_TRUE(panel->isViewLoaded());
  auto slide = [&](const char* variable, double to) {
    auto group = params->slidersFor(variable).at(0);
    group->slider()->setValue(to);
    group->handleSliderChange();
  };
  slide("size", 0.5);
  EXPECT_EQ(spy_->changes, std::vector<unsigned>{16});
  params->segmentFor("align")->setSelectedSegmentIndex(1);
  params->segmentFor("align")->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(spy_->changes.back(), 1u);
  EXPECT_EQ(panel->text()->align(), 1u);
  slide("tracking", 0.8);
  EXPECT_EQ(spy_->changes.back(), 32u);

  // The font control pushes the system picker; a picked face comes back with 4.
  ASSERT_TRUE(params->fontPickBlock());
  params->fontPickBlock()(nullptr, "font");
  auto picker = std::dynamic_pointer_cast<UIFontPickerViewController>(navigation_->topViewController());
  ASSERT_TRUE(picker);
  const std::string face = UIFont::fontNamesForFamilyName("DejaVu Serif").at(0);
  ASSERT_TRUE(picker->pickFontWithName(face));
  EXPECT_EQ(spy_->changes.back(), 4u);
  EXPECT_EQ(panel->text()->font(), face);
  wait(0.5);
  EXPECT_EQ(navigation_->topViewController(), panel);
  EXPECT_EQ(spy_->changes.size(), 4u);

  // A file read anew that changes tracking and leading: 32 + 64.
  std::filesystem::create_directories(NSTemporaryDirectory());
  std::ofstream(NSTemporaryDirectory() + "prefsText2.json") << R"({"tracking": 1.5, "leading": -0.5})";
  panel->text()->settingsLoad();
  EXPECT_EQ(spy_->changes.back(), 96u);
}

TEST_F(ToolPanelsTest, AppearingTheTextPanelTakesTheSelectionsStyleWithoutRestyling) {
  auto panel = shownTextPanel();
  spy_->align = 1;
  spy_->font = CTFontCreateWithName("DejaVu Serif", 48);
  spy_->tracking = 0.1;  // not a float exactly: the next apply must still see no change
  panel->viewDidAppear(false);
  const auto params = panel->params();
  EXPECT_EQ(shown(params, "size"), "48");
  EXPECT_EQ(panel->text()->size(), 48);
  EXPECT_EQ(panel->text()->font(), spy_->font->fontName());
  EXPECT_EQ(params->segmentFor("align")->selectedSegmentIndex(), 1);
  EXPECT_EQ(shown(params, "tracking"), "10%");
  EXPECT_TRUE(spy_->changes.empty());
  // Applying the taken values afterwards finds nothing changed.
  panel->text()->applyValues();
  EXPECT_EQ(spy_->changes, std::vector<unsigned>{0});
}

}  // namespace
