// The stamp tools' panel driven by injected touches: the Smudge section,
// show-when rules of spacing and colour mixing, renaming by the name field,
// the tag editor, the size-limit sliders, the remembered preset, sort and
// layout, and a save that fails and is tried again.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "brushes/settings/BrushAirbrushSettings.h"
#include "panels/IMIconStrip.h"
#include "panels/IMSlider.h"
#include "panels/IMSliderGroup.h"
#include "panels/IMSuperSlider.h"
#include "panels/IMTagsView.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITouchInjector.h"
#include "tests/toolsettings/preset_fixture.h"
#include "toolsettings/BrushAirbrushSettingsPanel.h"
#include "toolsettings/IMParams.h"

namespace {

using namespace preset_fixture;

// Every label text below a view, in view order.
void collectLabels(const std::shared_ptr<UIView>& view, std::vector<std::string>& out) {
  // A view comes before its subviews, so the first text collected from a section is the first
  // label in it, which the section test takes as its title.
  if (auto label = std::dynamic_pointer_cast<UILabel>(view)) out.push_back(label->text());
  for (const auto& sub : view->subviews()) collectLabels(sub, out);
}

// Drives the panel on a virtual clock with injected touches. Tests write their presets first and
// then call open(), which fills the members the other helpers work on.
class AirbrushPanelTest : public PresetFixture {
 protected:
  void SetUp() override {
    PresetFixture::SetUp();
    im_set_main_thread();
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
    IMParams::install();
    injector_ = std::make_unique<UITouchInjector>(window_);
  }
  void TearDown() override {
    // The views, the settings and the injector are let go while the fixture and the virtual clock
    // still stand; the clock is put back last.
    nav_ = nullptr;
    panel_ = nullptr;
    settings_ = nullptr;
    injector_ = nullptr;
    ParamsPanel::setFactory(nullptr);
    PresetFixture::TearDown();
    im_clock_set(nullptr);
  }

  // A preset of the Brush folder.
  std::string preset(const std::string& folder, NSAny settings) {
    // The stored name is made equal to the folder's name, so a test that compares names and paths
    // starts from a preset where the two agree.
    settings.setObject(folder, "presetName");
    return makePreset(presets() / folder, settings).string();
  }
  // The tool's settings as its brush makes them, and their panel on screen
  // with its edit face shown.
  void open(const std::string& tool, bool edit = true) {
    // A second call in one test replaces the settings, the panel and the window's root, which is
    // how a test changes tools. A failed ASSERT in here ends open() alone, not the test that
    // called it.
    settings_ = BrushSettingsBase::make<BrushAirbrushSettings>(tool);
    panel_ = std::dynamic_pointer_cast<BrushAirbrushSettingsPanel>(BrushSettingsPanel::initWithSettings(settings_));
    ASSERT_NE(panel_, nullptr);
    nav_ = UINavigationController::make(panel_);
    window_->setRootViewController(nav_);
    settle();
    // Without the edit face params_ keeps its earlier value, null in a test that has not shown
    // one, so the helpers that read it need an open() with edit set.
    if (!edit) return;
    panel_->switchToEdit();
    settle();
    params_ = std::dynamic_pointer_cast<IMParams>(settings_->params());
    ASSERT_NE(params_, nullptr);
    // The helpers find controls through the settings' params, while the taps land on what the
    // panel shows: both must be the same object.
    ASSERT_EQ(panel_->params(), params_);
  }
  void settle() {
    // Gives pending work and animations 0.3 seconds, then lays out, so that positions read
    // afterwards are current.
    im_run_loop_run_for(0.3);
    window_->layoutIfNeeded();
  }
  // Taps a view at a fraction of its width, halfway down.
  void tap(const std::shared_ptr<UIView>& view, double across = 0.5) {
    // Converting to a null view gives window coordinates, the ones the injector's touches are in.
    const CGRect r = view->convertRectToView(view->bounds(), nullptr);
    const CGPoint p{r.origin.x + r.size.width * across, CGRectGetMidY(r)};
    const double t = im_clock_now();
    // Both touches use the same finger and the same point, 0.05 seconds apart, which makes a tap
    // and not a drag or a long press.
    injector_->down(1, p, t);
    injector_->up(1, p, t + 0.05);
    settle();
  }
  // Taps item i of a segmented control.
  void tapSegment(const std::string& variable, int item) {
    auto segment = params_->segmentFor(variable);
    ASSERT_NE(segment, nullptr) << variable;
    // Aims at the middle of the item: with four segments, item 2 is tapped at 2.5 / 4 = 0.625 of
    // the width.
    tap(segment, (item + 0.5) / segment->numberOfSegments());
  }
  // Shows the tab (by label) the variable's controls are in.
  void showTab(size_t tab) { tap(params_->tabStrip()->boxes().at(tab)); }
  bool hidden(const std::string& variable) {
    // A switch is judged by the view around it, a slider group by itself.
    if (auto s = params_->switchFor(variable)) return s->superview()->isHidden();
    auto sliders = params_->slidersFor(variable);
    EXPECT_FALSE(sliders.empty()) << variable;
    // A variable without controls has failed the check above; answering true keeps the index off
    // an empty list.
    return sliders.empty() || sliders[0]->isHidden();
  }

  std::shared_ptr<ImVirtualClock> clock_;
  std::unique_ptr<UITouchInjector> injector_;
  std::shared_ptr<BrushAirbrushSettings> settings_;
  std::shared_ptr<BrushAirbrushSettingsPanel> panel_;
  std::shared_ptr<UINavigationController> nav_;
  std::shared_ptr<IMParams> params_;
};

TEST_F(AirbrushPanelTest, OnlyTheSmudgePanelOpensOnASmudgeSection) {
  preset("Soft", NSAny::dictionary());
  const struct {
    const char* tool;
    const char* firstSection;
  } cases[] = {{"Smudge", "Smudge"}, {"Brush", "Stroke"}, {"Eraser", "Stroke"}};
  for (const auto& c : cases) {
    open(c.tool);
    // Fatal, because the lines below index the first tab.
    ASSERT_EQ(params_->tabs().size(), 5u) << c.tool;
    std::vector<std::string> labels;
    for (const auto& [tab, sections] : params_->tabs()) labels.push_back(tab);
    EXPECT_EQ(labels, (std::vector<std::string>{"Stroke", "Shape", "Texture", "Blend", "General"}));
    std::vector<std::string> texts;
    collectLabels(params_->tabs()[0].second.at(0), texts);
    ASSERT_FALSE(texts.empty()) << c.tool;
    EXPECT_EQ(texts[0], c.firstSection) << c.tool;
    EXPECT_EQ(params_->switchFor("smudgePaint") != nullptr, std::string(c.tool) == "Smudge") << c.tool;
    EXPECT_FALSE(params_->tabs()[0].second.at(0)->isHidden()) << "the first tab is the one shown";
  }
}

TEST_F(AirbrushPanelTest, SpacingAndMixingShowAndHideTheirControls) {
  preset("Soft", NSAny::dictionary({{"spacing", 0.5f}, {"build", 212000}}));
  open("Brush");
  EXPECT_TRUE(hidden("solid"));
  // Dragging the spacing to 0 shows Solid.
  auto spacing = params_->slidersFor("spacing").at(0);
  // The value is set and the change handler called by hand, in place of a real drag. The slider's
  // minimum must be 0 for the spacing check below to hold.
  spacing->slider()->setValue(spacing->slider()->minimumValue());
  spacing->handleSliderChange();
  settle();
  EXPECT_EQ(settings_->spacing(), 0);
  EXPECT_FALSE(hidden("solid"));
  EXPECT_TRUE(settings_->modified());

  // Tab 3 is Blend. It has to be showing, since the taps below go to positions on screen.
  showTab(3);
  const char* const loadToFeedback[] = {"mixLoad", "mixPaint", "mixCarry", "mixFeedback"};
  for (const char* v : loadToFeedback) EXPECT_TRUE(hidden(v)) << v;
  // The item's position is not the stored mode: item 2 stores 3, and item 3 further down stores 1.
  tapSegment("mixMode", 2);  // Water
  EXPECT_EQ(settings_->mixMode(), 3);
  EXPECT_EQ(settings_->values()["mixMode"].intValue(), 3);
  for (const char* v : loadToFeedback) EXPECT_FALSE(hidden(v)) << v;
  EXPECT_FALSE(hidden("mixDrag"));
  EXPECT_FALSE(hidden("mixBlur"));
  tapSegment("mixMode", 3);  // Solid
  EXPECT_EQ(settings_->mixMode(), 1);
  // This mode keeps the load control and hides drag and blur, so the controls do not all come and
  // go together.
  EXPECT_FALSE(hidden("mixLoad"));
  EXPECT_TRUE(hidden("mixDrag"));
  EXPECT_TRUE(hidden("mixBlur"));
  // Strength of the blending needs a blend other than Normal and no glaze.
  EXPECT_TRUE(hidden("blendStrength"));
  tap(params_->switchFor("blendGlaze"));
  EXPECT_FALSE(settings_->blendGlaze());
  // Still hidden with the glaze off, because the blend is still Normal: one condition alone is not
  // enough.
  EXPECT_TRUE(hidden("blendStrength"));
  NSAny values = settings_->values();
  // `values` is not handed back to the settings, so the test counts on it being their own
  // dictionary. updatedValue then announces the change that a control would otherwise report.
  values.setObject(NSAny::unsignedInteger(1), "blendMode");
  params_->updatedValue("blendMode");
  settle();
  EXPECT_EQ(settings_->blend(), 1);
  EXPECT_FALSE(hidden("blendStrength"));
}

TEST_F(AirbrushPanelTest, RenamingByTheNameField) {
  const std::string soft = preset("Soft", NSAny::dictionary({{"build", 212000}}));
  open("Brush");
  showTab(4);
  auto field = std::dynamic_pointer_cast<UITextField>(params_->textFor("name"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), "Soft");
  // Taken before the first edit, so the comparison after the loop shows that neither an empty name
  // nor the unchanged one touched the folder.
  const auto before = tree(presets());
  for (const char* text : {"", "Soft"}) {
    field->setText(text);
    // The end of editing is reported by hand, as setting the text involves no keyboard.
    params_->textFieldDidEndEditing(*field);
    settle();
    EXPECT_EQ(field->text(), "Soft") << "'" << text << "'";
    EXPECT_EQ(settings_->values()["name"].string(), "Soft");
    EXPECT_EQ(settings_->presetPath(), soft);
  }
  EXPECT_EQ(tree(presets()), before) << "no file changed";

  field->setText("Wet Ink");
  params_->textFieldDidEndEditing(*field);
  settle();
  EXPECT_FALSE(fs::exists(soft));
  // The new folder must stand beside the old one. Its own name is not checked; the path is read
  // back from the settings instead.
  EXPECT_EQ(fs::path(settings_->presetPath()).parent_path(), presets());
  EXPECT_EQ(panel_->name(), "Wet Ink");
  EXPECT_EQ(json_load_file(settings_->presetPath() + "/settings.json")["presetName"].string(), "Wet Ink");
  // One entry means the preset was moved and not copied. The check is fatal because the next line
  // takes the first element.
  ASSERT_EQ(panel_->presets().size(), 1u);
  EXPECT_EQ(panel_->presets()[0]->path, settings_->presetPath());
}

TEST_F(AirbrushPanelTest, TagsLoseAllAndSortWithoutRegardToCase) {
  preset("Soft", NSAny::dictionary({{"build", 212000}}));
  open("Brush");
  showTab(4);
  auto tags = params_->tagsFor("tags");
  ASSERT_NE(tags, nullptr);
  for (const char* tag : {"all", "Ink", "chalk"}) {
    tags->addTags({tag});
    // The tag view's report is made by hand after the tag is added, as it would follow typing one.
    params_->tagWriteViewWithViewDidMakeTag(*tags, tag);
  }
  const NSAnyArray expected{"chalk", "Ink"};
  EXPECT_EQ(settings_->tags().arrayItems(), expected);
  EXPECT_EQ(settings_->values()["tags"].arrayItems(), expected);
  ASSERT_NE(panel_->toolPresetInfo(), nullptr);
  EXPECT_EQ(panel_->toolPresetInfo()->tags.arrayItems(), expected);
  const auto& filter = panel_->tags();
  // The filter list may hold other entries, so the tags are searched for and the whole list is not
  // compared.
  EXPECT_NE(std::find(filter.begin(), filter.end(), "chalk"), filter.end());
  EXPECT_NE(std::find(filter.begin(), filter.end(), "Ink"), filter.end());
  // Saved with the preset.
  settings_->settingsSave();
  EXPECT_EQ(json_load_file(settings_->presetPath() + "/settings.json")["tags"].arrayItems(), expected);
}

TEST_F(AirbrushPanelTest, SizeLimitSlidersEndAtTheSpacingsMaximum) {
  preset("Soft", NSAny::dictionary({{"spacing", 0.004f}, {"limitSizeMax", 2.0f}, {"build", 212000}}));
  open("Brush");
  const float small = std::pow(0.5555556f, 2.2f) + 1;  // about 1.274
  for (const char* v : {"limitSizeMin", "limitSizeMax"})
    EXPECT_NEAR(params_->slidersFor(v).at(0)->slider()->maximumValue(), small, 1e-4) << v;
  // The preset's own limit of 2 would give 128 * 2 = 256; the small spacing brings it down to
  // about 128 * 1.274 = 163.
  EXPECT_NEAR(settings_->sizeMax(), 128 * small, 1e-3);
  NSAny values = settings_->values();
  values.setObject(0.15f, "spacing");
  params_->updatedValue("spacing");
  for (const char* v : {"limitSizeMin", "limitSizeMax"})
    EXPECT_EQ(params_->slidersFor(v).at(0)->slider()->maximumValue(), 16) << v;
  // With the wider spacing the sliders reach 16, and the preset's limit of 2 counts in full again:
  // 128 * 2 = 256.
  EXPECT_EQ(settings_->sizeMax(), 256);
  EXPECT_EQ(panel_->sizeSlider()->maximumValue(), 256) << "the preset face's slider follows";
}

TEST_F(AirbrushPanelTest, EachToolRemembersItsPresetSortAndLayout) {
  const std::string a = preset("A", NSAny::dictionary({{"build", 212000}}));
  const std::string b = preset("B", NSAny::dictionary({{"build", 212000}}));
  open("Eraser", false);
  EXPECT_EQ(settings_->presetPath(), a) << "nothing remembered: the first listed preset";
  panel_->switchToPreset(b);
  panel_->setSort(1);
  panel_->setLayout(1);
  panel_->settingsSave();
  auto defaults = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(defaults->objectForKey("Eraser-preset").string(), b);
  // The stored type is checked apart from the value, which integerForKey would not reveal.
  EXPECT_TRUE(defaults->objectForKey("Eraser-sort").isInteger());
  EXPECT_EQ(defaults->integerForKey("Eraser-sort"), 1);
  EXPECT_EQ(defaults->integerForKey("Eraser-layout"), 1);
  // The keys begin with the tool's name, so saving the Eraser must leave the Brush's key unset.
  EXPECT_TRUE(defaults->objectForKey("Brush-preset").isNil());

  // A new Eraser finds them again; the Brush does not.
  open("Eraser", false);
  EXPECT_EQ(settings_->presetPath(), b);
  EXPECT_EQ(settings_->sort(), 1);
  EXPECT_EQ(settings_->layout(), 1);
  open("Brush", false);
  EXPECT_EQ(settings_->presetPath(), a);
  // A remembered preset that is gone gives the first listed one.
  defaults->setObject(NSAny((presets() / "Gone").string()), "Brush-preset");
  open("Brush", false);
  EXPECT_EQ(settings_->presetPath(), a);
}

// A brush that counts what the settings ask of it.
class ResetCountingBrush : public AirbrushSettingsDelegate {
 public:
  // Counting stands in for a real brush: the test needs to know that the calls came, not what they
  // do.
  void invalidateTextures() override { invalidations++; }
  void onSettingsApply() override { applies++; }
  int invalidations = 0, applies = 0;
};

TEST_F(AirbrushPanelTest, ResetDropsTheEditsAndRebuildsTheBrush) {
  const NSAny pristine = NSAny::dictionary({{"presetName", "Soft"}, {"build", 212000}, {"flow", 0.5f}});
  const std::string soft = preset("Soft", pristine);
  // Both files start with a flow of 0.5 and the slider then sets 0.9, so finding 0.5 after the
  // reset shows that the edit was dropped.
  json_save_file_pretty(soft + "/defaults.json", pristine);
  open("Brush");
  auto brush = std::make_shared<ResetCountingBrush>();
  settings_->setDelegate(brush);
  auto flow = params_->slidersFor("flow").at(0);
  flow->slider()->setValue(0.9f);
  flow->handleSliderChange();
  // Without a pending edit the reset would prove nothing, so the test stops here if there is none.
  ASSERT_TRUE(settings_->modified());
  panel_->onPresetReset(soft);
  EXPECT_FLOAT_EQ(settings_->flow(), 0.5f);
  EXPECT_FLOAT_EQ(json_load_file(soft + "/settings.json")["flow"].floatValue(), 0.5f);
  EXPECT_FALSE(settings_->modified());
  // At least one call is asked for, not an exact number, so repeated rebuilding does not fail the
  // test.
  EXPECT_GE(brush->invalidations, 1);
  EXPECT_GE(brush->applies, 1);
}

TEST_F(AirbrushPanelTest, TheListsSortAndTagAreReadAtCreation) {
  preset("A", NSAny::dictionary({{"build", 212000}, {"tags", NSAny::array({"dry"})}}));
  const std::string b = preset("B", NSAny::dictionary({{"build", 212000}, {"tags", NSAny::array({"wet"})}}));
  auto defaults = NSUserDefaults::standardUserDefaults();
  // Both defaults are set before open(), because they are read when the settings and the panel are
  // made. 7 lies outside the range on purpose.
  defaults->setObject(NSAny(7), "BrushSort");
  defaults->setObject(NSAny("wet"), "BrushTag");
  open("Brush", false);
  EXPECT_EQ(settings_->sort(), 1) << "clamped into 0 to 1";
  EXPECT_EQ(panel_->tag(), std::optional<std::string>("wet"));
  // Without the tag, A would come first; B is chosen because it alone carries "wet".
  EXPECT_EQ(settings_->presetPath(), b) << "the first of the list the tag shows";
  ASSERT_EQ(panel_->presets().size(), 1u);
}

TEST_F(AirbrushPanelTest, AFailedSaveKeepsTheEditsDueUntilAWriteSucceeds) {
  const std::string soft = preset("Soft", NSAny::dictionary({{"build", 212000}, {"flow", 0.5f}}));
  open("Brush");
  auto flow = params_->slidersFor("flow").at(0);
  flow->slider()->setValue(0.9f);
  flow->handleSliderChange();
  ASSERT_TRUE(settings_->modified());
  // The settings file cannot be replaced while a folder stands in its place.
  fs::remove(soft + "/settings.json");
  fs::create_directory(soft + "/settings.json");
  EXPECT_FALSE(settings_->saveChangesToCurrentPreset());
  // Taking the alerts here means that the empty list after the second save speaks of that save
  // alone.
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{"Error / Error saving brush changes"});
  // The edit must stay marked and keep its value in memory, or the later save would have nothing
  // to write.
  EXPECT_TRUE(settings_->modified());
  EXPECT_FLOAT_EQ(settings_->flow(), 0.9f);

  fs::remove(soft + "/settings.json");
  // No new edit is made in between: the save writes 0.9 because the failed one left the settings
  // modified.
  panel_->settingsSave();
  EXPECT_TRUE(takeAlerts().empty());
  EXPECT_FALSE(settings_->modified());
  EXPECT_FLOAT_EQ(json_load_file(soft + "/settings.json")["flow"].floatValue(), 0.9f);
}

}  // namespace
