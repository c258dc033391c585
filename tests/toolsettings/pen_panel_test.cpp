// The pen and procedural panels over a real preset store and the built-in
// presets: how a preset's settings load, where edits of a built-in land
// and how Reset undoes them, the pen's size limits, the create row, delete
// and what becomes current, a remembered path after the documents folder
// moved, the sort, the reset button, and the procedural tool's defaults.
#include <gtest/gtest.h>

#include <cmath>

#include "brushes/Brush.h"
#include "panels/IMDeckController.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIAlertAction.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UITextField.h"
#include "tests/toolsettings/pen_panel_fixture.h"
#include "util/json_file.h"

namespace {

using namespace pen_panel_fixture;

class PenPanel : public PenPanelFixture {
 protected:
  std::string builtIn(const std::string& tool, const std::string& name) const {
    return ToolPresets::builtInPresetPathForTool(tool) + "/" + name;
  }
  // Taps the button of the alert on screen that has this title.
  void tap(const std::string& title) {
    std::shared_ptr<UIAlertController> shown;
    for (auto c = window_->rootViewController()->presentedViewController(); c; c = c->presentedViewController())
      if (auto a = std::dynamic_pointer_cast<UIAlertController>(c)) shown = a;
    ASSERT_TRUE(shown) << "no alert for " << title;
    for (const auto& a : shown->actions())
      if (a->title() == title && a->handler()) a->handler()(*a);
    shown->dismissViewControllerAnimated(false);
    im_run_loop_drain();
  }
};

TEST_F(PenPanel, PresetSettingsLoadWithTheirLegacyShapeAndAlgorithmName) {
  open();
  const struct {
    NSAny preset;
    int64_t algorithm;
    int shape;
    float aspect;
  } cases[] = {
      {NSAny::dictionary({{"algorithm", "basic"}, {"presetVersion", 208009}, {"shape", 2}}), 0, 0, 0.333f},
      {NSAny::dictionary({{"algorithm", "basic"}, {"shape", 2}, {"aspect", 0.8f}}), 0, 0, 0.333f},
      {NSAny::dictionary({{"algorithm", "basic"}, {"presetVersion", 208010}, {"shape", 2}}), 0, 2, 1.0f},
      {NSAny::dictionary({{"algorithm", "basic"}, {"presetVersion", 100}, {"shape", 1}}), 0, 1, 1.0f},
      {NSAny::dictionary({{"algorithm", "unheard-of"}}), 11, -1, 0},
      {NSAny::dictionary({{"size", 5.0f}}), 0, 0, 1.0f},
      {NSAny(), 0, 0, 1.0f},
      {NSAny::dictionary({{"algorithm", "stipply"}}), 24, -1, 0},
  };
  for (const auto& c : cases) {
    settings_->loadSettingsFromDictionary(c.preset);
    EXPECT_EQ(settings_->pen(), c.algorithm) << c.preset["algorithm"].string();
    if (c.shape < 0) continue;
    EXPECT_EQ(settings_->params()->values()["shape"].intValue(), c.shape);
    EXPECT_FLOAT_EQ(settings_->params()->values()["aspect"].floatValue(), c.aspect);
  }
  // An empty preset: no name, the size as it was, full opacity.
  settings_->setOpacity(0.3f);
  settings_->loadSettingsFromDictionary(NSAny());
  EXPECT_EQ(panel_->name(), "");
  EXPECT_EQ(settings_->opacity(), 1.0f);
}

TEST_F(PenPanel, EditsOfABuiltInLandInItsCustomCopyWhichResetRemoves) {
  const std::string other = custom("Other", pen("Other", "dotted"));
  open();
  const std::string gel = builtIn("Pen", "Gel Pen");
  ASSERT_EQ(panel_->presetPath(), gel);
  EXPECT_EQ(panel_->name(), "Gel Pen");
  EXPECT_EQ(panel_->resetButton(), nullptr);  // no view yet
  panel_->loadViewIfNeeded();
  EXPECT_EQ(panel_->resetButton()->titleForState(UIControlStateNormal), "Reset");
  panel_->setSize(9);
  settings_->params()->setValue(NSAny(0.5f), "hardness");
  // Choosing another row saves first.
  ASSERT_EQ(panel_->presets().at(1)->path, other);
  panel_->didSelectRowAtIndexPath(*panel_->presetTable(), NSIndexPath::indexPathForRow(1, 1));
  EXPECT_EQ(panel_->name(), "Other");
  const fs::path copy = presets("Pen") / "Gel Pen";
  const NSAny saved = json_load_file((copy / "settings.json").string());
  ASSERT_TRUE(saved.isDictionary());
  EXPECT_EQ(saved["algorithm"].string(), "basic");
  EXPECT_EQ(saved["presetName"].string(), "Gel Pen");
  EXPECT_FLOAT_EQ(saved["size"].floatValue(), 9);
  EXPECT_FLOAT_EQ(saved["hardness"].floatValue(), 0.5f);
  EXPECT_EQ(saved["presetVersion"].integerValue(), 212000);
  // The built-in itself is untouched, and the copy is listed in its place.
  EXPECT_FLOAT_EQ(json_load_file(gel + "/settings.json")["size"].floatValue(), 6);
  panel_->loadPresets();
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"Gel Pen", "Other"}));
  panel_->switchToPreset(copy.string());
  EXPECT_EQ(panel_->presetPath(), copy.string());
  EXPECT_FLOAT_EQ(settings_->size(), 9);
  EXPECT_EQ(panel_->resetButton()->titleForState(UIControlStateNormal), "Reset");
  panel_->resetTapped();
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(panel_->presetPath(), gel);
  EXPECT_FLOAT_EQ(settings_->size(), 6);
  EXPECT_FLOAT_EQ(settings_->params()->values()["hardness"].floatValue(), 0.95f);
}

TEST_F(PenPanel, ThePensSizeLimitsSetTheRangeAndTellTheBrush) {
  custom("Small", NSAny::dictionary({{"presetName", "Small"}, {"algorithm", "basic"}, {"limitSizeMax", 0.25f},
                                     {"limitSizeMin", 0.0f}, {"size", 50.0f}}));
  open();
  panel_->loadViewIfNeeded();
  int posts = 0;
  auto observer = std::make_shared<int>();
  NSNotificationCenter::defaultCenter()->addObserver(observer, IMBrushChangedNotification, NSAny(),
                                                     [&posts](const NSNotification&) { ++posts; });
  NSAny values = settings_->params()->values();
  values.setObject(1.0f, "limitSizeMax");
  settings_->clampMaxSize();
  posts = 0;
  panel_->switchToPreset(presets("Pen").string() + "/Small");
  EXPECT_EQ(settings_->sizeMin(), 1);
  EXPECT_EQ(settings_->sizeMax(), 32);
  EXPECT_EQ(settings_->size(), 32);
  EXPECT_EQ(panel_->sizeSlider()->maximumValue(), 32);
  EXPECT_EQ(panel_->sizeLabel()->titleForState(UIControlStateNormal), "32.0");
  EXPECT_GE(posts, 1);
  // The same limits again change nothing and tell nobody.
  posts = 0;
  settings_->clampMaxSize();
  EXPECT_EQ(posts, 0);
  NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
}

TEST_F(PenPanel, TheCreateRowMakesACustomBasicPen) {
  custom("Dots", pen("Dots", "dotted"));
  open();
  panel_->switchToPreset(presets("Pen").string() + "/Dots");
  window_->setRootViewController(panel_);
  panel_->loadViewIfNeeded();
  auto& table = *panel_->presetTable();
  ASSERT_EQ(panel_->numberOfRowsInSection(table, 1), 3);
  panel_->didSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(2, 1));
  auto prompt = std::dynamic_pointer_cast<UIAlertController>(panel_->presentedViewController());
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->title(), "Create new pen");
  EXPECT_EQ(prompt->message(), "What would you like to name your new pen?");
  prompt->textFields().at(0)->setText("");
  tap("OK");
  EXPECT_EQ(panel_->name(), "Custom");
  EXPECT_EQ(settings_->pen(), 0);
  EXPECT_EQ(fs::path(panel_->presetPath()).parent_path(), presets("Pen"));
  EXPECT_EQ(json_load_file(panel_->presetPath() + "/settings.json")["algorithm"].string(), "basic");
  EXPECT_EQ(panel_->currentPresetInfo()->name, "Custom");
  EXPECT_EQ(panel_->resetButton()->titleForState(UIControlStateNormal), "Delete");
  EXPECT_TRUE(panel_->presetName()->isEnabled());
}

TEST_F(PenPanel, DeletingTheFirstOrLastRowSelectsTheNewFirstOrLast) {
  for (const char* name : {"Apple", "Berry", "Zinc"}) custom(name, pen(name, "basic"));
  open();
  ASSERT_EQ(panel_->sort(), 1);
  ASSERT_EQ(listedNames(), (std::vector<std::string>{"Apple", "Berry", "Gel Pen", "Zinc"}));
  panel_->switchToPresetIndex(0);
  panel_->deletePreset();
  EXPECT_FALSE(fs::exists(presets("Pen") / "Apple"));
  EXPECT_EQ(panel_->name(), "Berry");
  EXPECT_EQ(panel_->presetIndex(), 0);
  panel_->switchToPresetIndex(2);
  panel_->deletePreset();
  EXPECT_FALSE(fs::exists(presets("Pen") / "Zinc"));
  EXPECT_EQ(panel_->name(), "Gel Pen");
  EXPECT_EQ(panel_->presetIndex(), 1);
  // A custom preset's button asks first; "Cancel" keeps it.
  window_->setRootViewController(panel_);
  panel_->switchToPresetIndex(0);
  panel_->loadViewIfNeeded();
  EXPECT_EQ(panel_->resetButton()->titleForState(UIControlStateNormal), "Delete");
  panel_->resetTapped();
  auto confirm = std::dynamic_pointer_cast<UIAlertController>(panel_->presentedViewController());
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->title(), "Delete preset?");
  tap("Cancel");
  EXPECT_TRUE(fs::exists(presets("Pen") / "Berry"));
  panel_->resetTapped();
  tap("Delete");
  EXPECT_FALSE(fs::exists(presets("Pen") / "Berry"));
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"Gel Pen"}));
}

TEST_F(PenPanel, ARememberedPathIsFoundAgainAfterTheDocumentsFolderMoved) {
  custom("Berry", pen("Berry", "dotted"));
  NSUserDefaults::standardUserDefaults()->setObject(
      NSAny(std::string("/var/old-container/Library/PrivateDocuments/Presets/Pen/Berry")), "Pen-preset");
  open();
  EXPECT_EQ(panel_->name(), "Berry");
  EXPECT_EQ(settings_->pen(), 4);
  // Without "/Presets/" in it, only the whole path would match: the first
  // preset is taken.
  panel_->switchToPreset("/nowhere/Berry");
  EXPECT_EQ(panel_->presetIndex(), 0);
  // Leaving the tool remembers the current preset.
  panel_->switchToPreset(presets("Pen").string() + "/Berry");
  settings_->settingsSave();
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("Pen-preset").string(),
            (presets("Pen") / "Berry").string());
}

TEST_F(PenPanel, SortByDateOrdersEqualDatesByNameWithoutRegardToCase) {
  for (const char* name : {"b", "A", "C"}) custom(name, pen(name, "basic"));
  open();
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(48);
  for (const char* name : {"b", "A", "C"}) fs::last_write_time(presets("Pen") / name, when);
  ToolPresets::resetCaches();
  ToolPresets::install();
  panel_->loadPresets();
  panel_->sortPresets(0);
  // The current preset was used just now; the three others share a date.
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"Gel Pen", "A", "b", "C"}));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("PenSort"), 0);
  panel_->sortPresets(1);
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"A", "b", "C", "Gel Pen"}));
  EXPECT_EQ(panel_->currentPresetInfo()->name, "Gel Pen");
}

TEST_F(PenPanel, ProceduralHasNoCreateRowAndStartsOnStipply) {
  open("Procedural");
  ASSERT_TRUE(panel_);
  EXPECT_EQ(panel_->className(), "BrushPenSettings");
  EXPECT_EQ(settings_->tool(), 6);
  EXPECT_EQ(panel_->name(), "Stipply");
  EXPECT_EQ(settings_->pen(), 24);
  EXPECT_EQ(panel_->presetPath(), builtIn("Procedural", "Stipply"));
  panel_->loadViewIfNeeded();
  EXPECT_EQ(panel_->numberOfRowsInSection(*panel_->presetTable(), 1), 1);
  EXPECT_EQ(panel_->settingsViewTitle(), "Edit Procedural");
  EXPECT_EQ(panel_->presetsViewTitle(), "Select Procedural");
  // A built-in's name cannot be edited.
  EXPECT_FALSE(panel_->presetName()->isEnabled());
  EXPECT_EQ(panel_->presetName()->alpha(), 0.5);
  // The edit face: the pen's parameters between the name and the buttons.
  panel_->switchToEdit();
  ASSERT_TRUE(panel_->isEditing());
  ASSERT_TRUE(panel_->params());
  EXPECT_EQ(panel_->settingsView(), std::static_pointer_cast<UIView>(panel_->params()));
  const auto& rows = panel_->params()->contentsStack()->arrangedSubviews();
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows.front(), panel_->nameContainer());
  EXPECT_EQ(rows.back(), panel_->resetShareContainer());
}

TEST_F(PenPanel, TheToolLoadsItsPresetBeforeAnyPanelAndRemembersItWhenLeft) {
  const std::string berry = custom("Berry", pen("Berry", "dotted", 14));
  const struct {
    std::string tool, remembered, name;
    int64_t algorithm;
  } cases[] = {{"Procedural", "", "Stipply", 24}, {"Pen", "", "Gel Pen", 0}, {"Pen", berry, "Berry", 4}};
  for (const auto& c : cases) {
    NSUserDefaults::standardUserDefaults()->setObject(NSAny(c.remembered), c.tool + "-preset");
    auto tool = makePenTool(c.tool);
    tool->settings->settingsLoad();
    EXPECT_EQ(tool->settings->name().string(), c.name);
    EXPECT_EQ(tool->settings->pen(), c.algorithm);
  }
  // A panel made later keeps what changed without it (a stylus step).
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(berry), "Pen-preset");
  tool_ = makePenTool("Pen");
  tool_->settings->settingsLoad();
  tool_->settings->setSize(20);
  settings_ = tool_->settings;
  panel_ = std::dynamic_pointer_cast<BrushPenSettingsPanel>(BrushSettingsPanel::initWithSettings(settings_));
  EXPECT_EQ(panel_->name(), "Berry");
  EXPECT_EQ(settings_->size(), 20);
  // Leaving the tool remembers the preset even with no panel alive.
  panel_ = nullptr;
  BrushSettingsPanel::initWithSettings(BrushSettingsBase::make<BrushSettingsBase>());
  NSUserDefaults::standardUserDefaults()->removeObjectForKey("Pen-preset");
  settings_->settingsSave();
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("Pen-preset").string(), berry);
}

TEST_F(PenPanel, AFontRowOpensThePickerWhoseChoiceTheTextPenKeeps) {
  custom("Words", pen("Words", "text"));
  NSUserDefaults::standardUserDefaults()->setObject(NSAny((presets("Pen") / "Words").string()), "Pen-preset");
  open();
  ASSERT_EQ(settings_->pen(), 25);
  auto navigation = UINavigationController::make(panel_);
  window_->setRootViewController(navigation);
  im_run_loop_drain();
  ASSERT_TRUE(panel_->params()->fontPickBlock());
  const struct {
    std::string family, face, stored;
  } cases[] = {{"DejaVu Sans", "", "DejaVuSans-ExtraLight"}, {"", "DejaVuSans-Bold", "DejaVuSans-Bold"}};
  for (const auto& c : cases) {
    panel_->params()->fontPickBlock()(nullptr, "font");
    im_run_loop_drain();
    auto picker = panel_->fontPicker();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->configuration().includeFaces());
    EXPECT_EQ(navigation->topViewController(), picker);
    panel_->setDirty(false);
    EXPECT_TRUE(c.face.empty() ? picker->pickFontFamily(c.family) : picker->pickFontWithName(c.face));
    im_run_loop_drain();
    EXPECT_EQ(settings_->params()->values()["font"].string(), c.stored);
    EXPECT_TRUE(panel_->dirty());
    EXPECT_EQ(navigation->topViewController(), panel_);
  }
}

TEST_F(PenPanel, LongPressOffersWhatThePresetAllowsAndDuplicates) {
  custom("Berry", pen("Berry", "dotted"));
  open();
  window_->setRootViewController(panel_);
  panel_->loadViewIfNeeded();
  panel_->view()->layoutIfNeeded();
  panel_->handleLongPress(presets("Pen").string() + "/Berry");
  EXPECT_EQ(panel_->name(), "Berry");
  auto menu = panel_->presetMenu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->scope()["canDelete"].intValue(), 1);
  EXPECT_EQ(menu->scope()["canReset"].intValue(), 0);
  menu->dismissWithCompletion(nullptr);
  panel_->duplicatePreset();
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"Berry", "Berry", "Gel Pen"}));
  EXPECT_NE(panel_->presetPath(), (presets("Pen") / "Berry").string());
  EXPECT_EQ(settings_->pen(), 4);
  panel_->handleLongPress(builtIn("Pen", "Gel Pen"));
  EXPECT_EQ(panel_->presetMenu()->scope()["canDelete"].intValue(), 0);
  EXPECT_EQ(panel_->presetMenu()->scope()["canReset"].intValue(), 1);
  panel_->presetMenu()->dismissWithCompletion(nullptr);
}

}  // namespace
