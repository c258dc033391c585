// The shortcut editor: the root list, the preset lists (Eraser lists the
// Brush presets and reads its own list defaults, Pen lists the built-ins),
// the grid's columns and its starred order, and what a choice stores: a
// command is stored without running, a tool or preset runs at once, and
// closing the popover stores nothing.
#include "canvas/SketchView.h"
#include "desktop/IMShortcutCollectionController.h"
#include "desktop/IMShortcutTableController.h"
#include "platform/foundation/ns_date.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UITableViewCell.h"
#include "platform/uikit/UITouchInjector.h"
#include "tests/desktop/shortcut_fixture.h"

namespace shortcut_editor_test {
namespace {

using shortcut_fixture::ShortcutScreenTest;

// Each test starts with the tablet screen up and the shortcut strip open. The tests then open the
// editor on a slot, choose rows by calling the list's own selection method, and read the outcome
// from the strip, the canvas, the event log and the saved file.
class ShortcutEditorTest : public ShortcutScreenTest {
 protected:
  // The base runs first because it installs the preset store and the event hook that the screen
  // built by show relies on. A failed assertion here keeps the test body from running, so tests
  // use panel_ without checking it again.
  void SetUp() override {
    ShortcutScreenTest::SetUp();
    show(true, CGSizeMake(1024, 768));
    panel_ = openPanel();
    ASSERT_TRUE(panel_);
  }
  // The strip is let go before the base closes the screen and window, so this reference does not
  // keep it alive beyond them.
  void TearDown() override {
    panel_.reset();
    ShortcutScreenTest::TearDown();
  }
  // Needs an open editor. The result is the base type: callers cast it to the table or the grid,
  // and a null cast tells them that the other kind is on top.
  std::shared_ptr<UIViewController> top() const { return panel_->editor()->topViewController(); }
  // Chooses a row of the editor's top list.
  void chooseRow(long row) {
    // The assertion only leaves this helper when a grid is on top. The calling test goes on and
    // fails at its next check.
    auto list = std::dynamic_pointer_cast<IMShortcutTableController>(top());
    ASSERT_TRUE(list);
    list->didSelectRowAtIndexPath(*list->tableView(), NSIndexPath::indexPathForRow(row, 0));
    // Lets work queued by the choice run before top() is read again, since tests call this several
    // times in a row to go from one list into the next.
    im_run_loop_drain();
  }
  bool editorShown() const { return window_->rootViewController()->presentedViewController() != nullptr; }
  // The index is not checked here, so it must be below the strip's slot count.
  NSAny slot(long index) const { return panel_->shortcuts()[size_t(index)]; }
  // A missing label becomes an empty string instead of being skipped, so positions in the result
  // stay equal to row numbers.
  static std::vector<std::string> labels(const std::vector<NSAny>& options) {
    std::vector<std::string> out;
    for (const auto& o : options) out.push_back(o["label"].isString() ? o["label"].string() : "");
    return out;
  }
  // Reduces each preset path to its last folder, so ".../Presets/Brush/Ink" gives "Ink". Unlike
  // labels, it reads the path without a check, so it is meant for options that hold a preset.
  static std::vector<std::string> presetNames(const std::vector<NSAny>& options) {
    std::vector<std::string> out;
    for (const auto& o : options) out.push_back(std::filesystem::path(o["preset"].string()).filename().string());
    return out;
  }

  std::shared_ptr<IMShortcutPanel> panel_;
};

TEST_F(ShortcutEditorTest, TheRootListOpensBesideTheSlotWithItsRowsInOrder) {
  panel_->openEditor(3);
  ASSERT_TRUE(panel_->editor());
  EXPECT_EQ(window_->rootViewController()->presentedViewController(), panel_->editor());
  auto popover = panel_->editor()->popoverPresentationController();
  EXPECT_EQ(popover->sourceView(), panel_);
  // The slot's icon frame serves as the source rectangle because the strip itself is the source
  // view, and both use the strip's coordinates.
  EXPECT_TRUE(CGRectEqualToRect(popover->sourceRect(), panel_->icons()[3]->frame()));
  EXPECT_EQ(popover->permittedArrowDirections(), unsigned(UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight));
  EXPECT_TRUE(CGSizeEqualToSize(panel_->editor()->preferredContentSize(), CGSizeMake(320, 480)));
  auto root = std::dynamic_pointer_cast<IMShortcutTableController>(top());
  ASSERT_TRUE(root);
  EXPECT_EQ(root->navigationItem().title(), "Shortcut Action");
  // The order matters beyond this test: others choose by row number, such as 2 for the Eraser
  // presets, 6 for selection operations, 8 for blend modes and 13 for Undo. Moving an entry means
  // changing those numbers too.
  EXPECT_EQ(labels(root->options()),
            (std::vector<std::string>{"Layer operations", "Presets: Brush", "Presets: Eraser", "Presets: Pen",
                                      "Presets: Procedural", "Presets: Smudge", "Selection operations",
                                      "Switch to tool", "Tool blend modes", "Copy", "Cut", "Paste", "Print", "Undo",
                                      "Redo", "Reference image", "Layer panel", "Color panel", "Eye dropper",
                                      "Flip canvas", "Toggle Eraser", "Toggle Previous Tool"}));
  auto table = root->tableView();
  EXPECT_EQ(table->numberOfRowsInSection(0), 22);
  const auto cell = [&](long row) { return root->cellForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(row, 0)); };
  // Row 0 leads to a further list and carries the arrow; row 9 is a plain command that is stored
  // straight from the root list.
  EXPECT_EQ(cell(0)->accessoryType(), UITableViewCellAccessoryDisclosureIndicator);
  EXPECT_EQ(cell(9)->accessoryType(), UITableViewCellAccessoryNone);
  EXPECT_EQ(cell(9)->textLabel()->text(), "Copy");
}

TEST_F(ShortcutEditorTest, EraserPresetsAreTheBrushPresetsInAGridReadingTheEraserDefaults) {
  // The two tags differ so that the Eraser's stored tag filter, "wet", keeps Ink and drops Chalk.
  const std::string ink = makeBrushPreset("Ink", NSAny::array({"wet"}));
  makeBrushPreset("Chalk", NSAny::array({"dry"}));
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setInteger(1, "Eraser-sort");
  defaults->setInteger(1, "Eraser-layout");
  defaults->setObject(NSAny("wet"), "Eraser-tag");
  defaults->setInteger(0, "Brush-layout");  // another tool's keys are not read
  // Starts on Brush, so that ending on tool 2 shows that the choice itself switched the tool.
  screen_->sketchView()->setTool(0);
  panel_->openEditor(4);
  chooseRow(2);  // "Presets: Eraser"
  auto grid = std::dynamic_pointer_cast<IMShortcutCollectionController>(top());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->navigationItem().title(), "Eraser preset");
  // The title names the Eraser but the grid works with tool 0, the Brush, whose preset folders the
  // two tools share.
  EXPECT_EQ(grid->tool(), 0);
  EXPECT_EQ(grid->sort(), 1);
  EXPECT_EQ(grid->layout(), 1);
  EXPECT_EQ(grid->tag(), std::optional<std::string>("wet"));
  ASSERT_EQ(presetNames(grid->presets()), std::vector<std::string>{"Ink"});
  grid->didSelectItemAtIndexPath(*grid->collectionView(), NSIndexPath::indexPathForItem(0, 0));
  // Gives the popover time to close before editorShown is checked.
  im_run_loop_run_for(0.3);
  // The slot keeps "Eraser" as its tool although the preset's folder lies under Brush. This is
  // what makes the shortcut switch to tool 2 rather than 0.
  EXPECT_EQ(slot(4), NSAny::dictionary({{"tool", "Eraser"}, {"icon", "tool_erase"}, {"preset", ink}, {"label", "Ink"}}));
  EXPECT_EQ(screen_->sketchView()->tool(), 2);  // a preset choice runs at once
  EXPECT_EQ(currentPreset(), ink);
  ASSERT_EQ(events_.size(), 1u);
  // The event says only that a preset was involved, as a boolean; neither its name nor its path is
  // reported.
  EXPECT_EQ(events_[0], NSAny::dictionary({{"tool", "Eraser"}, {"preset", NSAny::boolean(true)}}));
  EXPECT_FALSE(editorShown());
  // The file must match the slots in memory, which shows that the choice was saved and not just
  // applied.
  EXPECT_EQ(json_load_file(shortcutsPath()), panel_->shortcuts());
}

TEST_F(ShortcutEditorTest, PenListsTheBuiltInPresetsAndProceduralOnlyItsOwn) {
  // Opened first because the list calls below need the editor's navigation controller to put their
  // tables on.
  panel_->openEditor(1);
  const struct {
    const char* tool;
    const char* builtIn;
    bool listed;
  } kCases[] = {{"Pen", "Gel Pen", true}, {"Procedural", "Stipply", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tool);
    // Goes straight to the tool's list without passing the root rows. The second pass adds its
    // table on the same editor, and top() then returns the newer one.
    panel_->list(c.tool, 1, panel_->editor());
    auto table = std::dynamic_pointer_cast<IMShortcutTableController>(top());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->navigationItem().title(), std::string(c.tool) + " preset");
    const auto names = presetNames(table->options());
    // Counting, rather than searching, also catches a built-in preset that is listed twice.
    EXPECT_EQ(std::count(names.begin(), names.end(), c.builtIn), c.listed ? 1 : 0);
  }
  // A built-in pen preset stored and run: the pen's settings switch to it.
  panel_->list("Pen", 1, panel_->editor());
  auto pens = std::dynamic_pointer_cast<IMShortcutTableController>(top());
  const auto names = presetNames(pens->options());
  // The row is looked up by name, so the test does not depend on where the list places the
  // built-in presets.
  const long gel = long(std::find(names.begin(), names.end(), "Gel Pen") - names.begin());
  pens->didSelectRowAtIndexPath(*pens->tableView(), NSIndexPath::indexPathForRow(gel, 0));
  im_run_loop_run_for(0.3);
  EXPECT_EQ(slot(1)["tool"], NSAny("Pen"));
  EXPECT_EQ(slot(1)["label"], NSAny("Gel Pen"));
  EXPECT_EQ(screen_->sketchView()->tool(), 4);
  // Only the folder name is compared, which leaves open where the built-in presets are kept.
  EXPECT_EQ(std::filesystem::path(currentPreset()).filename(), "Gel Pen");
}

// The grid is used on its own here, without editor or window, so sizes and presets are set
// directly on it.
TEST_F(ShortcutEditorTest, TheGridHasColumnsForItsWidthAndShowsStarredPresetsInTheirOrder) {
  auto grid = IMShortcutCollectionController::make();
  grid->setTool(0);
  // A width of 250 gives four columns with 9 points of gaps between them: 241 / 4 = 60.25 each.
  // Widths 59 and 40 hold a single column that fills the view.
  const struct {
    CGFloat width;
    CGFloat side;
  } kWidths[] = {{59, 59}, {250, (250 - 9) / 4.0}, {40, 40}};
  for (const auto& w : kWidths) {
    grid->view()->setFrame(CGRectMake(0, 0, w.width, 400));
    // Called by hand after the frame changes, because the item size is worked out from the view's
    // width during layout.
    grid->viewDidLayoutSubviews();
    EXPECT_NEAR(grid->collectionViewLayout()->itemSize().width, w.side, 1e-6) << w.width;
  }
  // The view is still 40 wide from the last case, so the item in this layout is 40 wide and 44
  // high.
  grid->setLayout(1);
  EXPECT_TRUE(CGSizeEqualToSize(grid->collectionViewLayout()->itemSize(), CGSizeMake(40, 44)));

  // Two starred presets and one without a star; Bravo was used last.
  std::vector<NSAny> options;
  // The numbers are times of last use. Charlie has the latest, 500, but no star, so star order and
  // recency order disagree about where it belongs.
  const std::pair<const char*, double> kPresets[] = {{"Bravo", 300}, {"Alpha", 100}, {"Charlie", 500}};
  for (const auto& [name, used] : kPresets) {
    auto info = std::make_shared<ToolPresetInfo>();
    info->name = name;
    info->path = makeBrushPreset(name);
    info->dateRecent = NSAny::date(used);
    info->starred = std::string(name) != "Charlie";
    // The star is entered in the preset cache as well as in the info object, under tool 0, the
    // Brush.
    if (info->starred) ToolPresets::cacheSetStarred(true, info->path, 0);
    options.push_back(NSAny::dictionary({{"tool", "Brush"}, {"preset", info->path}, {"info", NSAny::object(info)}}));
  }
  // The star tag narrows the grid to starred presets, which leaves Charlie out of the next two
  // checks.
  grid->setTag(std::string("★"));
  grid->setPresets(options);
  EXPECT_EQ(presetNames(grid->presets()), (std::vector<std::string>{"Alpha", "Bravo"}));  // by name
  grid->setSort(1);
  EXPECT_EQ(presetNames(grid->presets()), (std::vector<std::string>{"Bravo", "Alpha"}));  // by recent use
  grid->setTag(std::string("all"));
  // With all presets admitted, starred ones still come first: Bravo (300), Alpha (100), then
  // Charlie, despite its 500.
  grid->filterAndSortPresets();
  EXPECT_EQ(presetNames(grid->presets()), (std::vector<std::string>{"Bravo", "Alpha", "Charlie"}));
}

TEST_F(ShortcutEditorTest, CommandsAreStoredWithoutRunningAndToolsRunAtOnce) {
  auto canvas = screen_->sketchView();
  // The starting state is picked so that a command that ran would show: "blend-over" would replace
  // 16 by 0, and "select-subtract" would leave tool 0.
  canvas->setToolBlend(16);
  canvas->setTool(0);
  // Gives Undo something to take back, so canUndo can tell at the end whether it ran.
  canvas->undoStore(CGRectMake(0, 0, 20, 20), "Pen");
  const uint32_t layers = canvas->layerCount();
  const struct {
    const char* what;
    long slot;
    // Rows to choose one after another: {8, 0} opens the blend modes and takes the first, while
    // {13} takes Undo directly from the root list.
    std::vector<long> rows;
    NSAny stored;
    NSAny event;
  } kChoices[] = {
      {"a blend mode", 2, {8, 0},
       NSAny::dictionary({{"command", "blend-over"}, {"icon", "icon_blend"}, {"label", "Over"}}),
       NSAny::dictionary({{"command", "blend-over"}})},
      {"a layer operation", 3, {0, 4},
       NSAny::dictionary({{"command", "layer-new"}, {"icon", "icons_menu_layers"}, {"label", "New"}}),
       NSAny::dictionary({{"command", "layer-new"}})},
      {"a selection operation", 4, {6, 2},
       NSAny::dictionary({{"command", "select-subtract"}, {"icon", "tool_select"}, {"label", "Subtract mode"}}),
       NSAny::dictionary({{"command", "select-subtract"}})},
      {"a root command", 5, {13},
       NSAny::dictionary({{"command", "undo"}, {"icon", "icons_menu_undo"}, {"label", "Undo"}}),
       NSAny::dictionary({{"command", "undo"}})},
  };
  for (const auto& c : kChoices) {
    SCOPED_TRACE(c.what);
    // Each case must raise exactly one event of its own, so those of the previous case are
    // dropped.
    events_.clear();
    panel_->openEditor(c.slot);
    for (long row : c.rows) chooseRow(row);
    im_run_loop_run_for(0.3);
    EXPECT_EQ(slot(c.slot), c.stored);
    ASSERT_EQ(events_.size(), 1u);
    // The event is raised when the command is stored, even though the command does not run.
    EXPECT_EQ(events_[0], c.event);
    EXPECT_FALSE(editorShown());
    // The caption under the icon changes together with the slot, without the strip being reopened.
    EXPECT_EQ(panel_->labels()[size_t(c.slot)]->text(), c.stored["label"].string());
  }
  // None of them ran.
  EXPECT_EQ(canvas->toolBlend(), 16);
  // Unchanged although "layer-new" was among the commands stored.
  EXPECT_EQ(canvas->layerCount(), layers);
  EXPECT_EQ(canvas->tool(), 0);
  EXPECT_TRUE(canvas->canUndo());
  // A tool runs at once.
  events_.clear();
  panel_->openEditor(6);
  chooseRow(7);   // "Switch to tool"
  chooseRow(10);  // Smudge
  im_run_loop_run_for(0.3);
  // A plain tool is stored without a label, unlike commands and presets, and its event reports
  // preset as false.
  EXPECT_EQ(slot(6), NSAny::dictionary({{"tool", "Smudge"}, {"icon", "tool_smudge"}}));
  EXPECT_EQ(canvas->tool(), 10);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0], NSAny::dictionary({{"tool", "Smudge"}, {"preset", NSAny::boolean(false)}}));
  EXPECT_EQ(json_load_file(shortcutsPath()), panel_->shortcuts());
}

TEST_F(ShortcutEditorTest, ClosingThePopoverByATapOutsideStoresNothing) {
  // A copy, so that a change made inside the strip's own list could not alter the value it is
  // compared with.
  const NSAny before = panel_->shortcuts().mutableCopy();
  panel_->openEditor(2);
  // Goes one level deep without a final choice, so closing has a half-finished path to discard.
  chooseRow(8);  // into the blend modes
  ASSERT_TRUE(editorShown());
  UITouchInjector finger(window_);
  finger.down(1, CGPointMake(900, 700), 1.0);
  finger.up(1, CGPointMake(900, 700), 1.05);
  im_run_loop_run_for(0.3);
  EXPECT_FALSE(editorShown());
  EXPECT_EQ(panel_->shortcuts(), before);
  // Reading the slots creates no file, so its absence shows that neither opening the editor nor
  // closing it saved anything.
  EXPECT_FALSE(std::filesystem::exists(shortcutsPath()));
  EXPECT_TRUE(events_.empty());
}

}  // namespace
}  // namespace shortcut_editor_test
