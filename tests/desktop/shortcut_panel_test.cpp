// The shortcut strip: slots from its file (damaged entries read as their
// slot's default, nothing written until a change), every family of
// command words with their toasts and guards, preset shortcuts and the
// highlight, taps refused during a stroke, the turn while dragged, the
// stored orientation and printing.
#include "brushes/settings/BrushSelectSettings.h"
#include "colorlayers/ColorSwatchItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPrintInteractionController.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UITouchInjector.h"
#include "panels/IMStyle.h"
#include "tests/desktop/shortcut_fixture.h"

namespace shortcut_panel_test {
namespace {

using shortcut_fixture::ShortcutScreenTest;

// Helpers to fill a slot and run it. Unlike the editor tests, these open no screen in SetUp,
// because the device and the files on disk differ from test to test.
class ShortcutPanelTest : public ShortcutScreenTest {
 protected:
  // Puts the command into slot 2 and runs it.
  static void run(IMShortcutPanel& panel, const std::string& command, long slot = 2) {
    // The command replaces what the slot held, so repeated calls reuse the same slot. The icon is
    // a fixed one, as only the command word matters here.
    setSlot(panel, slot, NSAny::dictionary({{"command", command}, {"icon", "icon_blend"}}));
    panel.activateShortcut(slot);
  }
  static void setSlot(IMShortcutPanel& panel, long slot, const NSAny& entry) {
    // Edits a copy and hands the whole list back through setShortcuts, so the strip takes the
    // change in by its normal route. The slot must already exist, since an entry is replaced and
    // not added.
    NSAny list = panel.shortcuts().mutableCopy();
    list.replaceObjectAtIndex(size_t(slot), entry);
    panel.setShortcuts(list);
  }
  // Returns the toasts and leaves the list empty, so each check sees only what was raised since
  // the previous call.
  std::vector<std::string> takeToasts() { return std::exchange(toasts_, {}); }
  // Reads the highlight in two ways, the icon's background against the accent color and the
  // strip's own flag, and reports when they disagree. An icon without a background counts as
  // unlit.
  static bool lit(IMShortcutPanel& panel, long slot) {
    const auto& bg = panel.icons()[size_t(slot)]->backgroundColor();
    const bool shown = bg && bg->isEqual(*IMStyle::color("$accent"));
    EXPECT_EQ(shown, panel.isHighlighted(slot)) << "slot " << slot;
    return panel.isHighlighted(slot);
  }
};

TEST_F(ShortcutPanelTest, SlotsComeFromTheFileWithDamagedEntriesReadAsTheirDefaults) {
  using Shown = std::vector<std::string>;
  // Shown lists what each slot must hold and captions its label. A file that is not an array gives
  // defaults throughout; in an array, just the bad or absent entries do. In the last case 7, a
  // numeric tool and a bare string become Brush, Blur and Eraser, while the copy command survives
  // its unknown icon.
  const struct {
    const char* what;
    bool pad;
    const char* file;  // nullptr: none
    Shown shown;
    Shown captions;
  } kCases[] = {
      {"no file on a phone", false, nullptr, {"colorsample", "Brush", "Blur", "Eraser", "Pen"}, {"", "", "", "", ""}},
      {"three entries on a tablet",
       true,
       R"([{"command":"undo","icon":"icons_menu_undo","label":"Undo"},{"tool":"Text","icon":"tool_text"},)"
       R"({"command":"blend-on","icon":"icon_blend","label":"On"}])",
       {"undo", "Text", "blend-on", "Eraser", "Pen", "Pixels", "Procedural", "Select", "Smudge", "Vector"},
       {"Undo", "", "On", "", "", "", "", "", "", ""}},
      {"an object instead of an array", false, R"({"0":{"tool":"Text","icon":"tool_text"}})",
       {"colorsample", "Brush", "Blur", "Eraser", "Pen"}, {"", "", "", "", ""}},
      {"not JSON", false, "[{\"tool\":", {"colorsample", "Brush", "Blur", "Eraser", "Pen"}, {"", "", "", "", ""}},
      {"damaged entries",
       false,
       R"([{"tool":"Text","icon":"tool_text"},7,{"tool":3,"icon":"tool_blur"},"Eraser",)"
       R"({"command":"copy","icon":"nowhere","label":"Copy"}])",
       {"Text", "Brush", "Blur", "Eraser", "copy"},
       {"", "", "", "", "Copy"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Phone and tablet cases use the same screen size, so the five or ten slots come from the kind
    // of device and not from its dimensions.
    useDevice(c.pad, CGSizeMake(1024, 768));
    // Removes the file of the previous case, which the case without a file would otherwise read.
    std::filesystem::remove(shortcutsPath());
    if (c.file) writeShortcuts(c.file);
    auto panel = IMShortcutPanel::make();
    // Stops here on a mismatch, since the loop below uses the slot number as an index into the
    // expected lists.
    ASSERT_EQ(panel->slotCount(), long(c.shown.size()));
    for (long i = 0; i < panel->slotCount(); ++i) {
      EXPECT_EQ(held(panel->shortcuts()[size_t(i)]), c.shown[size_t(i)]) << "slot " << i;
      EXPECT_EQ(panel->labels()[size_t(i)]->text(), c.captions[size_t(i)]) << "slot " << i;
      EXPECT_TRUE(panel->icons()[size_t(i)]->image()) << "slot " << i;  // a missing icon shows the help image
    }
    EXPECT_EQ(std::filesystem::exists(shortcutsPath()), c.file != nullptr);  // nothing written by reading
  }
  // The strip's shape follows the slot count.
  useDevice(false, CGSizeMake(390, 844));
  // Five slots of 48 x 54 points stacked vertically: 48 x 270.
  EXPECT_TRUE(CGSizeEqualToSize(IMShortcutPanel::make()->bounds().size, CGSizeMake(48, 5 * 54)));
}

TEST_F(ShortcutPanelTest, BlendWordsSetTheToolBlendAndEraseToggles) {
  show(true, CGSizeMake(1024, 768));
  auto panel = openPanel();
  ASSERT_TRUE(panel);
  auto canvas = screen_->sketchView();
  // Starts from "over" (0), so the first erase command has a mode to leave and the second one to
  // return to.
  canvas->setToolBlend(0);
  takeToasts();
  run(*panel, "blend-erase");
  EXPECT_EQ(canvas->toolBlend(), 16);
  run(*panel, "blend-erase");
  // The second run of the same word switches back to 0, and its toast names the mode reached,
  // "over", rather than the word that was run.
  EXPECT_EQ(canvas->toolBlend(), 0);
  EXPECT_EQ(takeToasts(), (std::vector<std::string>{"Tool blend set to erase", "Tool blend set to over"}));
  // Pairs each command word with the number the canvas uses for that mode. Unlike erase, these
  // words set their mode outright.
  const std::pair<const char*, int> kModes[] = {{"on", 17}, {"screen", 2}, {"multiply", 1}, {"overlay", 3}, {"over", 0}};
  for (const auto& [word, mode] : kModes) {
    run(*panel, std::string("blend-") + word);
    EXPECT_EQ(canvas->toolBlend(), mode) << word;
  }
  run(*panel, "blend-dodge");  // an unknown mode keeps the blend and still says so
  EXPECT_EQ(canvas->toolBlend(), 0);
  EXPECT_EQ(takeToasts().back(), "Tool blend set to dodge");
}

TEST_F(ShortcutPanelTest, LayerWordsActOnlyWhereTheyMayAndSayNothingOtherwise) {
  show(true, CGSizeMake(1024, 768));
  auto panel = openPanel();
  auto canvas = screen_->sketchView();
  // A small limit keeps the maximum low enough to be reached with a few layers.
  set_memory_overrides(1, 0, 0);  // 1 MiB of layers: a handful of 140 x 140 layers
  canvas->newSketch(CGSizeMake(140, 140));
  const uint32_t max = canvas->maximumLayerCount();
  // The steps below need a layer 2 with another beneath it, and the loop must be able to stop two
  // short of the maximum.
  ASSERT_GT(max, 4u);
  while (canvas->layerCount() + 2 < max) canvas->addLayer();
  // Layer 0 is the bottom one, so the merge that follows has no target.
  canvas->setActiveLayer(0);
  takeToasts();
  run(*panel, "layer-merge");  // nothing below layer 0
  EXPECT_EQ(canvas->layerCount(), max - 2);
  EXPECT_TRUE(takeToasts().empty());
  // With a maximum of 6, for example, the loop stops at 4 layers; this command makes 5, and the
  // next is refused because 5 + 1 is no longer below 6.
  run(*panel, "layer-new");  // count + 1 < max: room for one more
  EXPECT_EQ(canvas->layerCount(), max - 1);
  EXPECT_EQ(takeToasts(), std::vector<std::string>{"New layer"});
  for (const char* full : {"layer-new", "layer-duplicate"}) {  // count + 1 = max
    run(*panel, full);
    // Both words share the limit: the count stays as it was, and the check after the loop shows
    // that no toast claims otherwise.
    EXPECT_EQ(canvas->layerCount(), max - 1) << full;
  }
  EXPECT_TRUE(takeToasts().empty());
  // Layer 2 has one below it, so this time the merge can go through.
  canvas->setActiveLayer(2);
  const bool visible = canvas->getVisibleForLayer(2);
  run(*panel, "layer-toggle-vis");
  // Compared with the earlier value, so the test does not assume which state a layer starts in.
  EXPECT_NE(canvas->getVisibleForLayer(2), visible);
  run(*panel, "layer-merge");
  EXPECT_EQ(canvas->layerCount(), max - 2);
  // The merged layer takes the place of the lower one, so the active index moves from 2 to 1.
  EXPECT_EQ(canvas->activeLayer(), 1u);
  // A single toast for two commands: toggling the visibility raises none.
  EXPECT_EQ(takeToasts(), std::vector<std::string>{"Layer merge down"});
}

TEST_F(ShortcutPanelTest, SelectionWordsAndPanelRequests) {
  show(true, CGSizeMake(1024, 768));
  auto panel = openPanel();
  auto canvas = screen_->sketchView();
  // Begins on Brush, so the move to tool 7 below is the work of the selection command.
  canvas->setTool(0);
  takeToasts();
  run(*panel, "select-subtract");
  EXPECT_EQ(canvas->tool(), 7);
  // Selection settings are available only once the selection tool is current; the cast would give
  // null for another tool's settings.
  auto select = std::dynamic_pointer_cast<BrushSelectSettings>(canvas->getBrushSettings());
  ASSERT_TRUE(select);
  EXPECT_EQ(select->mode(), BrushSelectSettings::kSubtract);
  EXPECT_EQ(takeToasts(), std::vector<std::string>{"Selection mode: Subtract"});

  std::vector<std::string> operations;
  auto center = NSNotificationCenter::defaultCenter();
  // The strip does not change the selection itself here but posts the operation's word, which this
  // observer collects. It captures local variables, so it is removed before the test ends.
  auto opToken = center->addObserverForName(IMSelectOperationNotification, NSAny(), [&](const NSNotification& n) {
    operations.push_back(n.object().isString() ? n.object().string() : "?");
  });
  run(*panel, "select-invert");
  run(*panel, "select-expand");
  EXPECT_EQ(operations, (std::vector<std::string>{"invert", "expand"}));
  EXPECT_EQ(takeToasts(), std::vector<std::string>{"Invert selection"});  // expanding says nothing
  center->removeObserver(opToken);

  std::shared_ptr<UIImageView> anchor;
  auto sampleToken = center->addObserverForName(IMColorSampleNotification, NSAny(), [&](const NSNotification& n) {
    anchor = n.object().objectAs<UIImageView>();
  });
  // Uses slot 3 instead of the helper's usual 2, so the anchor check can tell the tapped slot from
  // a fixed one.
  run(*panel, "colorsample", 3);
  center->removeObserver(sampleToken);
  EXPECT_EQ(anchor, panel->icons()[3]);  // the request is anchored at the slot
  // An unknown word is dropped without a toast, unlike an unknown word after "blend-", which still
  // raises one.
  run(*panel, "no-such-word");
  EXPECT_TRUE(takeToasts().empty());
}

TEST_F(ShortcutPanelTest, ATapRunsTheSlotButNotDuringAStroke) {
  show(true, CGSizeMake(1024, 768));
  auto panel = openPanel();
  auto canvas = screen_->sketchView();
  canvas->setToolBlend(0);
  // Erase toggles, which makes it a good probe: any extra run would turn the 16 back into 0.
  setSlot(*panel, 4, NSAny::dictionary({{"command", "blend-erase"}, {"icon", "icon_blend"}}));
  // A bare recognizer with an empty action. It is attached to the icon so that iconTapped can tell
  // which slot was meant, and its state is set by hand.
  auto tap = std::make_shared<UITapGestureRecognizer>(nullptr, [](UIGestureRecognizer&) {});
  panel->icons()[4]->addGestureRecognizer(tap);
  tap->setState(UIGestureRecognizerStateEnded);
  ASSERT_EQ(tap->state(), UIGestureRecognizerStateEnded);
  panel->iconTapped(*tap);
  EXPECT_EQ(canvas->toolBlend(), 16);
  // A finger drawing on the canvas, far from the strip.
  UITouchInjector finger(window_);
  finger.down(1, CGPointMake(500, 400), 1.0);
  // The moves run from x = 510 to 600 with times from 1.051 to 1.06, so the canvas sees a stroke
  // under way with the finger still down.
  for (int x = 510; x <= 600; x += 10) finger.move(1, CGPointMake(x, 400), 1.0 + x / 10000.0);
  ASSERT_TRUE(canvas->strokeInProgress());
  panel->iconTapped(*tap);
  // Still 16: had the tap run the slot during the stroke, the toggle would have gone back to 0.
  EXPECT_EQ(canvas->toolBlend(), 16);
  finger.up(1, CGPointMake(600, 400), 1.2);
  // The stroke must be over before the next check, so that only the recognizer's state can be the
  // reason for a refusal.
  ASSERT_FALSE(canvas->strokeInProgress());
  tap->setState(UIGestureRecognizerStateBegan);  // only an ended tap runs the slot
  panel->iconTapped(*tap);
  EXPECT_EQ(canvas->toolBlend(), 16);
}

TEST_F(ShortcutPanelTest, PresetShortcutsSwitchTheirToolsPresetAndTheHighlightFollows) {
  // Made before the screen opens. The returned paths are compared with the current preset further
  // down.
  const std::string ink = makeBrushPreset("Ink"), chalk = makeBrushPreset("Chalk");
  show(true, CGSizeMake(1024, 768));
  auto panel = openPanel();
  auto canvas = screen_->sketchView();
  const auto preset = [](const std::string& path) {
    return NSAny::dictionary({{"tool", "Eraser"}, {"preset", path}, {"icon", "tool_erase"}, {"label", "x"}});
  };
  setSlot(*panel, 1, preset(ink));
  // Stored under an older documents folder: found from "/Presets/" on.
  setSlot(*panel, 2, preset("/old/home/PrivateDocuments/Presets/Brush/Chalk"));
  // A Brush slot without a preset, which lights up whenever Brush is the tool.
  setSlot(*panel, 3, NSAny::dictionary({{"tool", "Brush"}, {"icon", "tool_brush"}}));
  setSlot(*panel, 4, NSAny::dictionary({{"command", "blend-erase"}, {"icon", "icon_blend"}}));
  setSlot(*panel, 5, NSAny::dictionary({{"command", "blend-over"}, {"icon", "icon_blend"}}));
  canvas->setTool(0);
  canvas->setToolBlend(0);
  // Makes the strip work out its highlights for the state just set, before they are read.
  panel->onToolChange();
  // Two slots can be lit together, one for the tool and one for the blend mode.
  EXPECT_TRUE(lit(*panel, 3));
  EXPECT_TRUE(lit(*panel, 5));
  // All three must be unlit for this to pass, so each of them is evaluated and has its color
  // checked as well.
  EXPECT_FALSE(lit(*panel, 1) || lit(*panel, 2) || lit(*panel, 4));

  panel->activateShortcut(1);
  EXPECT_EQ(canvas->tool(), 2);
  EXPECT_EQ(currentPreset(), ink);
  EXPECT_TRUE(lit(*panel, 1));
  // With two Eraser presets on the strip, a matching tool is not enough: only the slot whose
  // preset is in use lights up.
  EXPECT_FALSE(lit(*panel, 2) || lit(*panel, 3));
  panel->activateShortcut(2);
  // The path is the present Chalk folder and not the outdated one in the slot, which shows that
  // the lookup replaced the part before "/Presets/".
  EXPECT_EQ(currentPreset(), chalk);
  EXPECT_TRUE(lit(*panel, 2));
  EXPECT_FALSE(lit(*panel, 1));
  canvas->setToolBlend(16);  // the canvas announces it; the strip follows
  EXPECT_TRUE(lit(*panel, 4));
  EXPECT_FALSE(lit(*panel, 5));
  // A preset that is gone only switches the tool.
  setSlot(*panel, 6, NSAny::dictionary({{"tool", "Brush"}, {"preset", ink + "-gone"}, {"icon", "tool_brush"}}));
  panel->activateShortcut(6);
  // The tool still goes from 2 to 0, so a missing folder does not block the rest of the shortcut.
  EXPECT_EQ(canvas->tool(), 0);
}

TEST_F(ShortcutPanelTest, DraggedNearAnEdgeTheStripTurnsAroundTheDraggedPoint) {
  show(true, CGSizeMake(1024, 768));
  auto panel = openPanel();
  ASSERT_EQ(panel->slotCount(), 10);
  const UIEdgeInsets insets = IMDesktop::sharedDesktop()->insets();
  ASSERT_EQ(insets.top, 44);  // the tablet's toolbar
  // Vertical, dragged up to 60 points from the top with the finger 24, 20
  // inside the strip: 480 x 54, the point 20/540 along and 24/48 down.
  panel->setFrame(CGRectMake(10, 40, 48, 540));
  EXPECT_FALSE(panel->didDragTo(CGPointMake(34, 400)));  // nowhere near an edge that turns it
  EXPECT_TRUE(panel->didDragTo(CGPointMake(34, 60)));
  const CGRect horizontal = panel->frame();
  // The point lies 20 of 540 along the vertical strip, so it must lie 20/540 of 480, about 17.8,
  // along the horizontal one: x = 34 - 17.8 = 16.2.
  EXPECT_NEAR(horizontal.origin.x, 34 - (20.0 / 540) * 480, 1e-3);
  // Across the strip the point is measured from the right side: (48 - 24) / 48 is half of 54, so y
  // = 60 - 27 = 33.
  EXPECT_NEAR(horizontal.origin.y, 60 - ((48.0 - 24) / 48) * 54, 1e-3);
  EXPECT_TRUE(CGSizeEqualToSize(horizontal.size, CGSizeMake(480, 54)));
  EXPECT_TRUE(panel->isHorizontal());
  // The tenth icon begins after nine slots of 48 points: 9 x 48 = 432.
  EXPECT_TRUE(CGRectEqualToRect(panel->icons()[9]->frame(), CGRectMake(432, 0, 48, 48)));
  EXPECT_FALSE(panel->didDragTo(CGPointMake(34, 60)));  // already horizontal
  // Horizontal, dragged to 40 points from the left side.
  panel->setFrame(CGRectMake(16, 280, 480, 54));
  EXPECT_TRUE(panel->didDragTo(CGPointMake(40, 300)));
  // Turning back, the finger is 20 of 54 down the strip, which becomes 20/54 of 48 across: x = 40
  // - 17.8 = 22.2.
  EXPECT_NEAR(panel->frame().origin.x, 40 - (20.0 / 54) * 48, 1e-3);
  // 24 of 480 along becomes 27 of 540, so y = 300 - 27 = 273.
  EXPECT_NEAR(panel->frame().origin.y, 300 - (24.0 / 480) * 540, 1e-3);
  EXPECT_TRUE(CGSizeEqualToSize(panel->frame().size, CGSizeMake(48, 540)));
  // The last caption starts 40 points into its slot: 9 x 54 + 40 = 526, and its 12 points end at
  // 538, inside the strip's 540.
  EXPECT_TRUE(CGRectEqualToRect(panel->labels()[9]->frame(), CGRectMake(0, 9 * 54 + 40, 48, 12)));
}

TEST_F(ShortcutPanelTest, AFingerDragsTheStripToTheBottomWhereItTurns) {
  show(true, CGSizeMake(1024, 768));
  auto panel = openPanel();
  const CGRect start = panel->frame();
  UITouchInjector finger(window_);
  CGPoint at = CGPointMake(start.origin.x + 24, start.origin.y + 100);
  finger.down(1, at, 1.0);
  // Stops at the first move that turns the strip, so "at" holds the point where it happened. The
  // limit of 30 steps ends the loop if it never turns.
  for (int step = 1; step <= 30 && !panel->isHorizontal(); ++step) {
    at = CGPointMake(at.x + 10, at.y + 20);
    finger.move(1, at, 1.0 + step * 0.01);
  }
  finger.up(1, at, 1.5);
  EXPECT_TRUE(panel->isHorizontal());
  // The turn may come only within 64 points of the usable bottom edge, which lies above the
  // screen's edge by the bottom inset.
  EXPECT_GT(at.y, 768 - 64 - IMDesktop::sharedDesktop()->insets().bottom);
  // The drag went on from the turned frame and docked at the bottom edge.
  EXPECT_EQ(CGRectGetMaxY(panel->frame()), 768 - IMDesktop::sharedDesktop()->insets().bottom);
  // Position 2 stands for the bottom edge.
  EXPECT_EQ(panel->dockPosition(), 2);
}

TEST_F(ShortcutPanelTest, TheOrientationIsStoredAndANewStripOpensAsItWasLeft) {
  show(true, CGSizeMake(1024, 768));
  auto panel = openPanel();
  EXPECT_EQ(panel->name(), "tools");
  EXPECT_FALSE(panel->isHorizontal());
  panel->setFrame(CGRectMake(10, 40, 48, 540));
  ASSERT_TRUE(panel->didDragTo(CGPointMake(34, 60)));
  // Stores the orientation under a key made from the strip's name, "dock-orient-" followed by
  // "tools".
  panel->savePosition();
  auto defaults = NSUserDefaults::standardUserDefaults();
  EXPECT_TRUE(defaults->boolForKey("dock-orient-tools"));
  EXPECT_TRUE(defaults->boolForKey("tools-panel"));
  toggleTools();  // away
  EXPECT_FALSE(shownPanel());
  EXPECT_FALSE(defaults->boolForKey("tools-panel"));
  // Drops the test's own reference, so the strip opened next has to get its orientation from the
  // defaults and not from the old object.
  panel.reset();
  auto again = openPanel();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->isHorizontal());
  // The new strip must be connected to the screen's canvas again, or its commands would have
  // nothing to act on.
  EXPECT_EQ(again->sketchView(), screen_->sketchView());
}

TEST_F(ShortcutPanelTest, PrintHandsTheFlattenedDrawingToThePrintPanel) {
  show(true, CGSizeMake(1024, 768));
  auto panel = openPanel();
  run(*panel, "print");
  auto printer = UIPrintInteractionController::sharedPrintController();
  // The checks below read the shared controller's job, so the test stops here if nothing was
  // presented.
  ASSERT_TRUE(printer->isPresented());
  EXPECT_EQ(printer->printInfo()->jobName(), "Inkmoor Sketch");
  EXPECT_EQ(printer->printInfo()->outputType(), UIPrintInfoOutputPhoto);
  EXPECT_TRUE(printer->printingItem().objectAs<UIImage>());
  // Ends the job as not completed. The controller is shared, so it must not be left presented for
  // later tests.
  printer->finishPrinting(false);
  EXPECT_FALSE(printer->isPresented());
}

}  // namespace
}  // namespace shortcut_panel_test
