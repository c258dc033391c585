// The preset face of a tool panel over a real preset store: grid and list
// metrics, the filter and order defaults, the long press (saving first,
// which commands show), and the commands delete, duplicate, rename and
// reset, each acting on the preset that was pressed.
#include <gtest/gtest.h>

#include <cmath>

#include "panels/IMDeckController.h"
#include "panels/IMSuperSlider.h"
#include "platform/uikit/UIAlertAction.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITextField.h"
#include "platform/foundation/ns_notification_center.h"
#include "toolsettings/IMPresetCell.h"
#include "toolsettings/IMPresetCollectionCell.h"
#include "tests/toolsettings/preset_fixture.h"
#include "toolsettings/BrushPresetSettingsPanel.h"
#include "toolsettings/IMPresetHeaderCell.h"
#include "toolsettings/PresetListOrder.h"

namespace {

using namespace preset_fixture;

// The model of a stamp tool whose saves are logged.
class LoggedSettings : public BrushPresetSettings {
 public:
  int tool() const override { return 0; }
  void settingsSave() override {
    log->push_back("save " + presetPath());
    setModified(false);
  }
  std::vector<std::string>* log = nullptr;
};

// A stamp panel whose switch only makes the preset current and logs it.
class LoggedFace : public BrushPresetSettingsPanel {
 public:
  explicit LoggedFace(std::shared_ptr<LoggedSettings> s) : BrushPresetSettingsPanel(std::move(s)) {}
  std::string toolName() const override { return "Brush"; }
  std::string toolLocalizedName() const override { return "Brush"; }
  void switchToPreset(const std::string& path) override {
    log.push_back("switch " + path);
    presetSettings().setPresetPath(path);
    presetSettings().setName(NSAny(ToolPresets::cacheGetNameForPreset(path)));
  }
  std::vector<std::string> log;
};

class PresetPanel : public PresetFixture {
 protected:
  std::string preset(const std::string& name, const std::vector<std::string>& tags = {}) {
    NSAny t = NSAny::array();
    for (const auto& tag : tags) t.addObject(tag);
    return makePreset(presets() / name, NSAny::dictionary({{"presetName", name}, {"presetTool", "Brush"}, {"tags", t}}))
        .string();
  }
  std::shared_ptr<LoggedFace> open(const std::string& current, CGFloat width = 320) {
    auto settings = std::make_shared<LoggedSettings>();  // not the current settings: no stylus observers
    settings->log = &saves_;
    settings->setPresetPath(current);
    settings->setName(NSAny(ToolPresets::cacheGetNameForPreset(current)));
    auto panel = std::make_shared<LoggedFace>(settings);
    window_->setRootViewController(panel);
    panel->view()->setFrame(CGRectMake(0, 0, width, 480));
    panel->view()->layoutIfNeeded();
    return panel;
  }
  static std::vector<std::string> shownNames(const BrushPresetSettingsPanel& panel) {
    std::vector<std::string> out;
    for (const auto& p : panel.presets()) out.push_back(p->name);
    return out;
  }
  std::shared_ptr<UIAlertController> alert(const std::shared_ptr<UIViewController>& from) {
    for (auto c = from->presentedViewController(); c; c = c->presentedViewController())
      if (auto a = std::dynamic_pointer_cast<UIAlertController>(c)) return a;
    return nullptr;
  }
  // Types the text into the shown prompt and taps OK.
  void answer(const std::shared_ptr<UIViewController>& from, const std::string& text) {
    auto prompt = alert(from);
    ASSERT_TRUE(prompt);
    prompt->textFields().at(0)->setText(text);
    for (const auto& a : prompt->actions())
      if (a->title() == "OK" && a->handler()) a->handler()(*a);
    prompt->dismissViewControllerAnimated(false);
    im_run_loop_drain();
  }
  std::vector<std::string> saves_;
};

TEST_F(PresetPanel, GridAndListMetricsFollowTheWidth) {
  const std::string a = preset("A");
  const struct {
    CGFloat width;
    int layout;
    CGSize item;
    CGFloat line;
  } cases[] = {{250, 0, {60.25, 60.25}, 3}, {50, 0, {50, 50}, 3}, {320, 1, {320, 44}, 4}};
  for (const auto& c : cases) {
    auto panel = open(a, c.width);
    panel->setLayout(c.layout);
    auto flow = panel->presetCollectionView()->collectionViewLayout();
    EXPECT_DOUBLE_EQ(flow->itemSize().width, c.item.width) << c.width;
    EXPECT_DOUBLE_EQ(flow->itemSize().height, c.item.height) << c.width;
    EXPECT_EQ(flow->minimumLineSpacing(), c.line);
    EXPECT_EQ(flow->minimumInteritemSpacing(), 1);
    EXPECT_EQ(flow->headerReferenceSize().height, 44);
  }
}

TEST_F(PresetPanel, SortAndTagAreRememberedAndStarsLead) {
  preset("b", {"Ink"});
  const std::string c = preset("C");
  preset("a", {"Ink"});
  ToolPresets::cacheSetStarred(true, c, 0);
  auto panel = open(c);
  EXPECT_EQ(shownNames(*panel), (std::vector<std::string>{"C", "a", "b"}));
  EXPECT_EQ(panel->presetsViewTitle(), "Select Brush");
  EXPECT_EQ(panel->settingsViewTitle(), "Edit Brush");
  auto defaults = NSUserDefaults::standardUserDefaults();
  panel->setTag("Ink");
  EXPECT_EQ(shownNames(*panel), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(defaults->objectForKey("BrushTag").string(), "Ink");
  panel->setSort(1);
  EXPECT_EQ(defaults->objectForKey("BrushSort").integerValue(), 1);
  panel->setTag(std::nullopt);
  EXPECT_TRUE(defaults->objectForKey("BrushTag").isNil());
  EXPECT_EQ(panel->presets().size(), 3u);
}

TEST_F(PresetPanel, DeletingTheOnlyStarredPresetFallsBackToAll) {
  const std::string a = preset("A"), b = preset("B"), s = preset("S");
  ToolPresets::cacheSetStarred(true, s, 0);
  auto panel = open(s);
  panel->setTag(PresetListOrder::kStarredTag);
  ASSERT_EQ(shownNames(*panel), std::vector<std::string>{"S"});
  panel->selectCurrentPreset();
  panel->onPresetDelete(s);
  EXPECT_FALSE(fs::exists(s));
  EXPECT_FALSE(panel->tag().has_value());
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("BrushTag").isNil());
  EXPECT_EQ(shownNames(*panel), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(panel->presetPath(), a);
  panel->view()->layoutIfNeeded();
  ASSERT_TRUE(panel->header());
  EXPECT_EQ(panel->header()->tagLabel()->text(), "all");
  EXPECT_EQ(ToolPresets::presetsForTool("Brush", false).size(), 2u);
  (void)b;
}

TEST_F(PresetPanel, TheLastPresetIsNeverDeleted) {
  const std::string a = preset("A");
  auto panel = open(a);
  panel->onPresetDelete(a);
  auto shown = alert(panel);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->title() + " / " + shown->message(), "Unable to delete / There must always be at least one preset.");
  EXPECT_TRUE(fs::exists(a));
  EXPECT_EQ(panel->presets().size(), 1u);
}

// The list loses exactly the preset whose file goes, even while another
// item is selected.
TEST_F(PresetPanel, DeleteActsOnThePressedPresetNotTheSelectedOne) {
  const std::string a = preset("A"), b = preset("B"), c = preset("C");
  auto panel = open(a);
  panel->selectCurrentPreset();
  panel->onPresetDelete(b);
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(fs::exists(a));
  EXPECT_EQ(shownNames(*panel), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(panel->presetCollectionView()->numberOfItemsInSection(0), 2);
  EXPECT_EQ(panel->presetPath(), c);  // the item now at the deleted one's place
  (void)c;
}

TEST_F(PresetPanel, LongPressSavesSwitchesAndOffersRenameOnlyForOwnPresets) {
  const fs::path bundle = home_.path() / "bundle";
  writeFile(bundle / "Presets" / "presets.json", R"({"Brush": ["Soft"]})");
  makePreset(bundle / "Presets/Brush/Soft", NSAny::dictionary({{"presetName", "Soft"}, {"presetTool", "Brush"}}));
  NSBundle::setMainBundlePath(bundle.string());
  const std::string a = preset("A"), soft = preset("Soft");
  auto panel = open(a);
  panel->setModified(true);
  panel->longPressPreset(soft);
  EXPECT_EQ(saves_, std::vector<std::string>{"save " + a});
  EXPECT_EQ(panel->log, std::vector<std::string>{"switch " + soft});
  ASSERT_TRUE(panel->presetMenu());
  const NSAny scope = panel->presetMenu()->scope();
  EXPECT_FALSE(scope["canRename"].boolValue());
  EXPECT_TRUE(scope["canDelete"].boolValue());
  EXPECT_FALSE(scope["canExport"].boolValue());
  EXPECT_EQ(panel->presetMenu()->layoutName(), "PopupToolSlot.json");
  panel->presetMenu()->dismissWithCompletion(nullptr);
  panel->longPressPreset(a);
  EXPECT_TRUE(panel->presetMenu()->scope()["canRename"].boolValue());
  EXPECT_EQ(saves_.size(), 1u);  // nothing unsaved the second time
}

TEST_F(PresetPanel, RenameIgnoresAnEmptyOrUnchangedAnswer) {
  const std::string a = preset("A");
  preset("B");
  auto panel = open(a);
  for (const std::string text : {"", "A"}) {
    panel->onPresetRename(a);
    answer(panel, text);
    EXPECT_TRUE(fs::exists(a)) << "'" << text << "'";
    EXPECT_EQ(shownNames(*panel), (std::vector<std::string>{"A", "B"}));
  }
  panel->onPresetRename(a);
  answer(panel, "Zed");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(shownNames(*panel), (std::vector<std::string>{"B", "Zed"}));
  EXPECT_EQ(ToolPresets::cacheGetNameForPreset(panel->presetPath()), "Zed");
}

TEST_F(PresetPanel, DuplicateMakesTheCopyCurrent) {
  const std::string a = preset("A");
  auto panel = open(a);
  panel->onPresetDuplicate(a);
  answer(panel, "");
  EXPECT_EQ(panel->presets().size(), 1u);
  panel->onPresetDuplicate(a);
  answer(panel, "A copy");
  EXPECT_EQ(shownNames(*panel), (std::vector<std::string>{"A", "A copy"}));
  EXPECT_NE(panel->presetPath(), a);
  EXPECT_TRUE(fs::exists(a));
  const auto selected = panel->presetCollectionView()->indexPathsForSelectedItems();
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0].item(), 1);
}

TEST_F(PresetPanel, ResetRestoresThePristineSettings) {
  const std::string a = preset("A");
  writeFile(fs::path(a) / "defaults.json", R"({"presetName": "A", "presetTool": "Brush", "size": 7})");
  writeFile(fs::path(a) / "settings.json", R"({"presetName": "A", "presetTool": "Brush", "size": 70})");
  auto panel = open(a);
  panel->onPresetReset(a);
  EXPECT_EQ(ToolPreset::settingsForPreset(a)["size"].integerValue(), 7);
  EXPECT_EQ(panel->log.back(), "switch " + a);
}

TEST_F(PresetPanel, SlidersMarkThePresetModifiedAndLabelTheValues) {
  const std::string a = preset("A");
  auto panel = open(a);
  panel->presetSettings().setSizeMin(1);
  panel->presetSettings().setSizeMax(100);
  panel->syncUI();
  EXPECT_FALSE(panel->modified());
  panel->setOpacity(panel->presetSettings().opacity());
  EXPECT_FALSE(panel->modified());  // an equal value changes nothing
  panel->setOpacity(0.25f);
  EXPECT_TRUE(panel->modified());
  panel->setSize(12);
  EXPECT_EQ(panel->labelOpacity()->titleForState(UIControlStateNormal), "25%");
  EXPECT_EQ(panel->labelSize()->titleForState(UIControlStateHighlighted), "12");
  EXPECT_NEAR(panel->sizeSlider()->expValue(), 12, 0.01);
  EXPECT_EQ(panel->sizeSlider()->exponent(), 2.2);
}

// A face with an "Add" item after the presets.
class AddingFace : public LoggedFace {
 public:
  using LoggedFace::LoggedFace;
  bool includeAddButton() const override { return true; }
  void onPresetAdd() override { log.push_back("add"); }
};

TEST_F(PresetPanel, ChoosingAnItemSwitchesOrAddsAndImportsReload) {
  const std::string a = preset("A"), b = preset("B");
  auto settings = std::make_shared<LoggedSettings>();
  settings->log = &saves_;
  settings->setPresetPath(a);
  auto panel = std::make_shared<AddingFace>(settings);
  window_->setRootViewController(panel);
  panel->view()->layoutIfNeeded();
  auto& grid = *panel->presetCollectionView();
  ASSERT_EQ(grid.numberOfItemsInSection(0), 3);
  grid.layoutIfNeeded();
  auto add = std::dynamic_pointer_cast<IMPresetCollectionCell>(grid.cellForItemAtIndexPath({0, 2}));
  ASSERT_TRUE(add);
  EXPECT_TRUE(add->isAddButton());
  panel->didSelectItemAtIndexPath(grid, {0, 1});
  panel->didSelectItemAtIndexPath(grid, {0, 2});
  EXPECT_EQ(panel->log, (std::vector<std::string>{"switch " + b, "add"}));
  preset("C");  // written by an import elsewhere
  NSNotificationCenter::defaultCenter()->postNotificationName(IMPresetImportedNotification, NSAny(), NSAny());
  EXPECT_EQ(shownNames(*panel), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(grid.numberOfItemsInSection(0), 4);
}

TEST_F(PresetPanel, TableRowOfAPresetShowsItsNameAndPreview) {
  const std::string gel = preset("Gel");
  ToolPresetInfo info;
  info.name = "Gel";
  info.path = gel;
  auto table = UITableView::make(CGRectMake(0, 0, 320, 400));
  int presses = 0;
  auto row = ToolPresets::cellForPreset(info, false, *table, [&] { ++presses; });
  EXPECT_EQ(row->presetStyle(), 1);
  EXPECT_EQ(row->reuseIdentifier(), "PresetCell");
  EXPECT_EQ(row->textLabel()->text(), "Gel");
  EXPECT_TRUE(row->imageView()->image());  // the blank picture when the package has none
  EXPECT_EQ(presses, 0);
}

}  // namespace
