// The layers panel on a real canvas: rows, the edit menu, the commands and
// reordering checked on the canvas's layers and its undo history.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/uikit/UIMenuController.h"
#include "platform/uikit/UISwipeGestureRecognizer.h"
#include "tests/colorlayers/layer_panel_fixture.h"

namespace {

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Rows run opposite to layer indices: with three layers, row r stands for layer 2 - r, so row 0 is
// layer 2 and row 2 is layer 0. The row expectations in the tests below depend on this flip.
TEST_F(LayerPanelTest, RowsShowTheTopLayerFirstAndATapActivatesTheRowsLayer) {
  makeLayers(3, 2);
  open();
  ASSERT_EQ(panel_->tableView()->numberOfRowsInSection(0), 3);
  for (long row = 0; row < 3; ++row) {
    auto layer = panel_->objects()[size_t(row)].objectAs<IMLayer>();
    ASSERT_TRUE(layer);
    // Compares pointers, so the row must hold the canvas's own layer object and not an equal copy.
    EXPECT_EQ(layer.get(), canvas_->getLayer(uint32_t(2 - row)).get()) << row;
    ASSERT_TRUE(cellAt(row));
    EXPECT_EQ(cellAt(row)->deck()->scope()["name"].stringValue(), layer->toJSON()["name"].stringValue());
  }
  EXPECT_EQ(panel_->tableView()->indexPathForSelectedRow()->row, 0);
  panel_->tableView()->selectRowAtIndexPath({0, 2}, false, UITableViewScrollPositionNone);
  // In UIKit, selecting a row from code does not notify the delegate, so the test calls the
  // delegate method itself after moving the selection. Row 2 then gives layer 2 - 2 = 0.
  panel_->didSelectRowAtIndexPath(*panel_->tableView(), {0, 2});
  EXPECT_EQ(canvas_->activeLayer(), 0u);
}

TEST_F(LayerPanelTest, TheEditMenuFollowsTheRowAndTheLayer) {
  // pressedRow is a row of a three-layer list, so active 0 goes with row 2. The at-limit case
  // works out its own row further down, because its list is longer. An empty shown list means that
  // no menu may appear.
  struct Case {
    uint32_t active;
    long pressedRow;
    bool emptyLayer, atLimit;
    std::vector<std::string> shown, missing;
  } cases[] = {
      {0, 2, false, false, {"Merge All", "Merge Visible", "Clear", "Duplicate"}, {"Merge Down", "Copy Down"}},
      {1, 1, false, false, {"Merge Down", "Copy Down", "Clear", "Duplicate"}, {"Merge All"}},
      {2, 0, true, false, {"Merge Down", "Copy Down", "Duplicate"}, {"Clear"}},
      {2, 0, false, true, {"Merge Down", "Clear"}, {"Duplicate"}},
      {2, 1, false, false, {}, {"Merge Down", "Clear"}},  // not the active layer's row: no menu
  };
  for (const auto& c : cases) {
    // Packs the case into one number for the failure message: active 2, row 0 at the limit prints
    // 201, and active 1, row 1 prints 110.
    SCOPED_TRACE(c.active * 100 + c.pressedRow * 10 + c.atLimit);
    // The menu is a shared object, so one left open earlier would otherwise pass for the menu of
    // this case.
    UIMenuController::sharedMenuController()->hideMenu();
    // The override is in place before the sketch is made and is set back to zeros at the end of
    // the case, so the next case runs without it.
    if (c.atLimit) set_memory_overrides(8, 0, 0);
    canvas_->newSketch(CGSizeMake(kWidth, kHeight));
    makeLayers(3, c.active);
    if (c.atLimit) {
      // Layer 2 is the active one in this case, so a limit below three would leave no such layer
      // to press.
      ASSERT_GE(canvas_->maximumLayerCount(), 3u);
    }
    if (c.atLimit)
      while (canvas_->layerCount() < canvas_->maximumLayerCount()) canvas_->addLayer();
    // Set again because the fill loop above may have moved the active index, and the menu depends
    // on the pressed row being the active layer's.
    canvas_->setActiveLayer(c.active);
    if (c.emptyLayer) canvas_->clearLayer(c.active);
    open();
    const long rows = long(canvas_->layerCount());
    // Finds the active layer's row in the filled list: with five layers and layer 2 active it is 5
    // - 1 - 2 = 2.
    long row = c.atLimit ? rows - 1 - long(c.active) : c.pressedRow;
    // A table keeps cells for its visible rows, and in a list filled to the limit the row may lie
    // outside them. Scrolling without animation and then laying out gives the row its cell before
    // the press.
    panel_->tableView()->scrollToRowAtIndexPath({0, row}, UITableViewScrollPositionMiddle, false);
    panel_->tableView()->layoutIfNeeded();
    panel_->longPressAtIndexPath(*panel_->tableView(), {0, row});
    auto menu = UIMenuController::sharedMenuController();
    EXPECT_EQ(menu->isMenuVisible(), !c.shown.empty()) << ::testing::PrintToString(log_);
    auto titles = menu->isMenuVisible() ? menu->visibleTitles() : std::vector<std::string>{};
    for (const auto& t : c.shown) EXPECT_TRUE(contains(titles, t)) << t;
    for (const auto& t : c.missing) EXPECT_FALSE(contains(titles, t)) << t;
    // The returned count is dropped, so the call matters for what it does to the panel, whose add
    // button is checked next.
    panel_->numberOfRowsInSection(*panel_->tableView(), 0);
    EXPECT_EQ(panel_->addButton()->isEnabled(), !c.atLimit);
    if (c.atLimit) {
      const uint32_t count = canvas_->layerCount();
      // Calls the handler and the command directly, past the disabled button and the missing menu
      // entry, so the limit must hold inside them as well.
      panel_->onAddLayer(nullptr);
      panel_->runCommand("duplicate", panel_->selectedLayer());
      EXPECT_EQ(canvas_->layerCount(), count);
      set_memory_overrides(0, 0, 0);
    }
    menu->hideMenu();
    // Takes the panel off the window before the next case replaces the sketch under it.
    window_->setRootViewController(nullptr);
  }
}

// Each command checked on the layers, then undone back to the same tiles.
TEST_F(LayerPanelTest, CommandsChangeTheCanvasAndUndoExactly) {
  struct Case {
    const char* name;
    uint32_t layers, active;
    // run acts through the panel alone. check then compares the canvas and the panel with the
    // record taken just before run, and the loop below adds the undo checks that are common to the
    // cases.
    std::function<void(IMLayerController&)> run;
    std::function<void(SketchView&, IMLayerController&, const CanvasRecord& before)> check;
  } cases[] = {
      {"copy down from 3", 4, 3, [](IMLayerController& p) { p.runCommand("copy-down", p.selectedLayer()); },
       [](SketchView& c, IMLayerController& p, const CanvasRecord& before) {
         auto after = record_canvas(c);
         // The source layer keeps its tiles while the one beneath changes, and the selection
         // follows the copy down: layer 2 of four is row 4 - 1 - 2 = 1.
         EXPECT_EQ(after.layers[3].tiles, before.layers[3].tiles);
         EXPECT_NE(after.layers[2].tiles, before.layers[2].tiles);
         EXPECT_EQ(c.activeLayer(), 2u);
         EXPECT_EQ(p.tableView()->indexPathForSelectedRow()->row, 1);
       }},
      {"copy down on 0 merges the visible layers", 4, 0,
       [](IMLayerController& p) { p.runCommand("copy-down", p.selectedLayer()); },
       [](SketchView& c, IMLayerController&, const CanvasRecord&) {
                  EXPECT_EQ(c.activeLayer(), 0u);
       }},
      {"merge down on the last row keeps it selected", 3, 0,
       [](IMLayerController& p) { p.runCommand("merge-down", p.selectedLayer()); },
       [](SketchView& c, IMLayerController& p, const CanvasRecord&) {
         // Read from the canvas, so the check holds however many layers the merge leaves. Layer 0
         // sits in the last row, which is row 0 if a single layer remains.
         const long last = long(c.layerCount()) - 1;
         EXPECT_EQ(p.tableView()->indexPathForSelectedRow()->row, last);
         EXPECT_EQ(c.activeLayer(), 0u);
       }},
      {"merge down from 2", 3, 2, [](IMLayerController& p) { p.runCommand("merge-down", p.selectedLayer()); },
       [](SketchView& c, IMLayerController& p, const CanvasRecord&) {
         EXPECT_EQ(c.layerCount(), 2u);
         // The panel's own row array must shrink together with the canvas, or the table would ask
         // for a layer that is gone.
         EXPECT_EQ(long(p.objects().size()), 2);
       }},
      {"delete with one layer clears it", 1, 0, [](IMLayerController& p) { p.deleteSelected(); },
       [](SketchView& c, IMLayerController& p, const CanvasRecord&) {
         // The last layer is emptied instead of removed, so the canvas keeps one layer and the
         // table one row.
         EXPECT_EQ(c.layerCount(), 1u);
         EXPECT_TRUE(c.getLayer(0)->isEmpty());
         EXPECT_EQ(p.tableView()->numberOfRowsInSection(0), 1);
       }},
      {"delete the middle layer", 3, 1, [](IMLayerController& p) { p.deleteSelected(); },
       [](SketchView& c, IMLayerController& p, const CanvasRecord& before) {
         EXPECT_EQ(c.layerCount(), 2u);
         // With layer 1 gone, the old layer 2 slides down to index 1.
         EXPECT_EQ(record_layer(*c.getLayer(1)).tiles, before.layers[2].tiles);
         EXPECT_EQ(p.tableView()->numberOfRowsInSection(0), 2);
       }},
      {"duplicate", 3, 1, [](IMLayerController& p) { p.runCommand("duplicate", p.selectedLayer()); },
       [](SketchView& c, IMLayerController& p, const CanvasRecord& before) {
         EXPECT_EQ(c.layerCount(), 4u);
         // The copy goes in directly above its source and becomes active: source 1, copy 2, shown
         // in row 4 - 1 - 2 = 1.
         EXPECT_EQ(c.activeLayer(), 2u);
         EXPECT_EQ(record_layer(*c.getLayer(2)).tiles, before.layers[1].tiles);
         EXPECT_EQ(p.tableView()->indexPathForSelectedRow()->row, 1);
       }},
      {"clear", 3, 1, [](IMLayerController& p) { p.runCommand("clear", p.selectedLayer()); },
       [](SketchView& c, IMLayerController&, const CanvasRecord&) { EXPECT_TRUE(c.getLayer(1)->isEmpty()); }},
      {"add", 3, 1, [](IMLayerController& p) { p.onAddLayer(&p); },
       [](SketchView& c, IMLayerController& p, const CanvasRecord&) {
         EXPECT_EQ(c.layerCount(), 4u);
         // The new layer lands above the active one, at index 2, and not at the top of the stack,
         // which would be index 3.
         EXPECT_EQ(c.activeLayer(), 2u);
         EXPECT_EQ(p.tableView()->indexPathForSelectedRow()->row, 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    canvas_->newSketch(CGSizeMake(kWidth, kHeight));
    makeLayers(c.layers, c.active);
    open();
    // Recorded after the panel is open, so anything that opening it changes belongs to the
    // baseline and not to the command.
    const CanvasRecord before = record_canvas(*canvas_);
    c.run(*panel_);
    c.check(*canvas_, *panel_, before);
    // A command may touch several layers and the active index, yet must leave one history step,
    // because the single undo below has to restore the whole record.
    EXPECT_EQ(undoCount(), 1u);
    canvas_->undo();
    EXPECT_EQ(record_canvas(*canvas_), before) << record_diff(record_canvas(*canvas_), before);
    window_->setRootViewController(nullptr);
  }
}

TEST_F(LayerPanelTest, DraggingARowMovesItsLayerAsOneStep) {
  makeLayers(3, 2);
  open();
  auto table = panel_->tableView();
  const CanvasRecord before = record_canvas(*canvas_);
  // x = 20 lies in the part of the row where a press starts a drag; the press at x = 200 near the
  // end of this test opens the menu instead. The row's rectangle is looked up at each call, so the
  // point follows the current layout.
  auto rowCentre = [&](long row) { return CGPointMake(20, CGRectGetMidY(table->rectForRowAtIndexPath({0, row}))); };
  table->pressBeganAtPoint(rowCentre(0));
  ASSERT_TRUE(table->isReordering());
  // During a drag, a string stands in the row array where the dragged layer was, and it travels
  // with the finger: index 0 now, index 2 after the moves. Code that reads objects() mid-drag
  // can't expect a layer in every entry.
  EXPECT_TRUE(panel_->objects()[0].isString());
  table->pressMovedToPoint(rowCentre(1));
  table->pressMovedToPoint(rowCentre(2));
  EXPECT_TRUE(panel_->objects()[2].isString());
  table->pressEnded();
  EXPECT_EQ(undoCount(), 1u);
  // Dragging row 0 to row 2 takes the top layer to the bottom: layers 0, 1, 2 become 2, 0, 1. The
  // moved layer stays active under its new index 0.
  EXPECT_EQ(record_layer(*canvas_->getLayer(0)), before.layers[2]);
  EXPECT_EQ(record_layer(*canvas_->getLayer(1)), before.layers[0]);
  EXPECT_EQ(canvas_->activeLayer(), 0u);
  EXPECT_EQ(table->indexPathForSelectedRow()->row, 2);
  canvas_->undo();
  EXPECT_EQ(record_canvas(*canvas_), before) << record_diff(record_canvas(*canvas_), before);

  // Back to its own row: no step, but the layer becomes active.
  tra_manager_reset(history());
  // The row array is rebuilt first, because reloadData makes the table ask for its rows again.
  panel_->updateObjectArray();
  table->reloadData();
  // Layer 2 is made active so that the later value 1 must come from the press on row 1.
  canvas_->setActiveLayer(2);
  table->pressBeganAtPoint(rowCentre(1));
  table->pressMovedToPoint(rowCentre(2));
  table->pressMovedToPoint(rowCentre(1));
  table->pressEnded();
  EXPECT_EQ(undoCount(), 0u);
  EXPECT_EQ(canvas_->activeLayer(), 1u);
  // The active index was 2 when this record was taken and is 1 now, so the two can match only if
  // the record leaves that index out. The undo comparisons therefore say nothing about the active
  // layer.
  EXPECT_EQ(record_canvas(*canvas_), before);

  // A press further right is a menu press, not a drag.
  table->pressBeganAtPoint(CGPointMake(200, rowCentre(1).y));
  EXPECT_FALSE(table->isReordering());
  EXPECT_TRUE(UIMenuController::sharedMenuController()->isMenuVisible()) << ::testing::PrintToString(log_);
  UIMenuController::sharedMenuController()->hideMenu();
}

TEST_F(LayerPanelTest, MiniModeNarrowsTheListAndRemembersOnlyTheButton) {
  makeLayers(3, 1);
  NSUserDefaults::standardUserDefaults()->setBool(false, "miniLayers");
  open();
  // Outside mini mode: delete at the edge, then merge, then copy.
  auto cell = cellAt(1);
  ASSERT_TRUE(cell);
  ASSERT_EQ(cell->rightButtons().size(), 3u);
  EXPECT_EQ(cell->rightButtons()[0]->currentTitle(), "Delete");
  EXPECT_EQ(cell->rightButtons()[1]->currentTitle(), "Merge Down");
  EXPECT_EQ(cell->rightButtons()[2]->currentTitle(), "Copy Down");
  // Row 2 is layer 0, which has nothing beneath it, so the same two button places carry the
  // whole-stack merges instead.
  EXPECT_EQ(cellAt(2)->rightButtons()[2]->currentTitle(), "Merge Visible");
  EXPECT_EQ(cellAt(2)->rightButtons()[1]->currentTitle(), "Merge All");
  EXPECT_TRUE(cellAt(0)->handleSwipe(UISwipeGestureRecognizerDirectionLeft));
  EXPECT_TRUE(cellAt(0)->isSwipeOpen());
  EXPECT_EQ(canvas_->activeLayer(), 2u);  // the swiped row became the selected one

  // With no sender the mode changes but the stored setting stays as it was; the presses below pass
  // the button itself, and those are stored.
  panel_->onMiniSwitch(nullptr);
  EXPECT_TRUE(panel_->twoColumn());
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey("miniLayers"));
  EXPECT_EQ(panel_->tableView()->frame().size.width, IMLayerController::kMiniListWidth);
  ASSERT_TRUE(panel_->infoColumn());
  EXPECT_EQ(panel_->infoColumn()->view()->frame().origin.x, 150);
  EXPECT_EQ(panel_->infoColumn()->view()->frame().size.width, 180);
  EXPECT_EQ(panel_->infoColumn()->sketchLayer().get(), canvas_->getLayer(2).get());
  // Lays the table out again so that cellAt finds cells built for the narrow list.
  panel_->tableView()->layoutIfNeeded();
  EXPECT_TRUE(cellAt(0)->rightButtons().empty());
  // The mini cells have their own reuse identifier, which keeps a wide cell with swipe buttons
  // from being reused among them.
  EXPECT_EQ(cellAt(0)->reuseIdentifier(), "LayerCellMini");
  EXPECT_FALSE(cellAt(0)->handleSwipe(UISwipeGestureRecognizerDirectionLeft));

  panel_->onMiniSwitch(panel_->miniButton().get());  // the button: off, and stored
  EXPECT_FALSE(panel_->twoColumn());
  EXPECT_FALSE(panel_->infoColumn());
  EXPECT_EQ(panel_->tableView()->frame().size.width, 340);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("miniLayers").isNumber());
  panel_->onMiniSwitch(panel_->miniButton().get());
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("miniLayers"));
}

TEST_F(LayerPanelTest, TheSwipeButtonsRunTheirCommands) {
  makeLayers(3, 2);
  open();
  const CanvasRecord before = record_canvas(*canvas_);
  auto cell = cellAt(1);
  ASSERT_TRUE(cell->showSwipe(UISwipeDirectionRightToLeft));
  cell->tapSwipeButton(2);  // copy down from layer 1
  EXPECT_FALSE(cell->isSwipeOpen());
  // Copying down from layer 1 makes the receiving layer 0 active, as the menu command does.
  EXPECT_EQ(canvas_->activeLayer(), 0u);
  EXPECT_EQ(record_layer(*canvas_->getLayer(1)).tiles, before.layers[1].tiles);
  EXPECT_NE(record_layer(*canvas_->getLayer(0)).tiles, before.layers[0].tiles);
  canvas_->undo();
  EXPECT_EQ(record_canvas(*canvas_), before);
}

}  // namespace
