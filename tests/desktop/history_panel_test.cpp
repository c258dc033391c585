// The history panel over a canvas with five pen strokes of which two are
// undone: its rows, its title, the one-second refresh, and jumps stepped
// one per main-queue turn with autosave off until the last step.
#include "canvas/tra_manager.h"
#include "desktop/IMHistoryCell.h"
#include "desktop/IMHistoryPanel.h"
#include "platform/base/im_clock.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_formatters.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UILabel.h"
#include "tests/canvas/sketch_view_fixture.h"

namespace {

// Each test starts with three actions to undo and two to redo, under a virtual clock that moves
// only when a test advances it. Helpers read the counts from the canvas's own undo manager, so the
// panel's rows can be checked against the real history.
class HistoryPanelTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
    canvas_ = SketchView::create();
    canvas_->newSketch(CGSizeMake(320, 240));
    for (int i = 0; i < 5; ++i) {
      canvas_->undoStore(CGRectMake(10 * i, 10, 40, 40), "Stroke " + std::to_string(i + 1));
      // Backdates the action just stored: the five strokes are 120, 110, 100, 90 and 80 seconds
      // old, which puts only the first at a full two minutes.
      tra_action_set_time(tra_manager_top_undo(history()), int64_t(NSDate::timeIntervalSince1970()) - 120 + 10 * i);
    }
    canvas_->undo(NSAny());
    canvas_->undo(NSAny());
    host_ = std::make_shared<UIView>(CGRectMake(0, 0, 768, 1024));
    panel_ = IMHistoryPanel::make(CGRectMake(0, 44, 260, 380));
    panel_->setSketchView(canvas_);
    host_->addSubview(panel_);
    panel_->update(nullptr);
  }
  // The panel and its host go before the canvas they show is unloaded, and the virtual clock is
  // taken away last.
  void TearDown() override {
    panel_.reset();
    host_.reset();
    canvas_->unload();
    SketchViewTest::TearDown();
    im_clock_set(nullptr);
  }
  tra_manager* history() const { return canvas_->undoManager(); }
  size_t undos() const { return tra_manager_get_undo_count(history()); }
  size_t redos() const { return tra_manager_get_redo_count(history()); }
  long rows() const { return panel_->tableView()->numberOfRowsInSection(0); }
  long selectedRow() const {
    auto selected = panel_->tableView()->indexPathForSelectedRow();
    return selected ? selected->row : -1;
  }
  // Asks the panel for the cell directly instead of looking among the table's visible cells, so a
  // row can be read wherever the table is scrolled.
  std::string text(long row) const {
    auto cell = std::static_pointer_cast<IMHistoryCell>(
        panel_->cellForRowAtIndexPath(*panel_->tableView(), NSIndexPath::indexPathForRow(row, 0)));
    return cell->infoLabel()->text() + " | " + cell->dateLabel()->text();
  }
  // Calls the panel's selection handler directly, with no touch involved.
  void choose(long row) { panel_->didSelectRowAtIndexPath(*panel_->tableView(), NSIndexPath::indexPathForRow(row, 0)); }

  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<UIView> host_;
  std::shared_ptr<IMHistoryPanel> panel_;
};

TEST_F(HistoryPanelTest, RowsRunFromStartThroughTheUndosToTheNextRedoAndTheTitleCountsTheBytes) {
  ASSERT_EQ(undos(), 3u);
  ASSERT_EQ(redos(), 2u);
  // One "Start" row, three undos and two redos make six rows. The selected row's number equals the
  // undo count, here 3.
  EXPECT_EQ(rows(), 6);
  EXPECT_EQ(selectedRow(), 3);
  const char* expected[] = {"Start | ",
                            "Stroke 1 | 2 minutes ago",
                            "Stroke 2 | 1 minute ago",
                            "Stroke 3 | 1 minute ago",
                            "Stroke 4 | 1 minute ago",  // the next to redo
                            "Stroke 5 | 1 minute ago"};
  // Ages are cut down to whole minutes: 110 seconds still reads "1 minute ago".
  for (long r = 0; r < 6; ++r) EXPECT_EQ(text(r), expected[r]) << r;
  const std::string bytes =
      NSByteCountFormatter::stringFromByteCount(int64_t(tra_manager_get_bytes(history())), NSByteCountFormatterCountStyleMemory);
  EXPECT_EQ(panel_->titleButton()->title(), "History (" + bytes + ")");
  EXPECT_FALSE(panel_->titleButton()->isEnabled());
  // The dates move with the one-second refresh; the chain ends once the
  // panel is off the screen.
  clock_->advance(1);
  im_run_loop_drain();
  EXPECT_EQ(text(0), "Start | ");
  // The selection is removed by hand so that its return can only come from the refresh.
  panel_->tableView()->deselectRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0), false);
  clock_->advance(1);
  im_run_loop_drain();
  EXPECT_EQ(selectedRow(), 3);  // the refresh selects the current row again
  panel_->close();
  EXPECT_FALSE(panel_->superview());
  panel_->tableView()->deselectRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0), false);
  // Several seconds pass after closing; a refresh still running would select row 3 again.
  for (int i = 0; i < 3; ++i) {
    clock_->advance(1);
    im_run_loop_drain();
  }
  EXPECT_EQ(selectedRow(), -1);
}

TEST_F(HistoryPanelTest, JumpsStepOnePerTurnWithAutosaveOffUntilTheLastStep) {
  // A row's number is the undo count it leads to. Choosing row 5 with 3 undos steps to 4 at once
  // and reaches 5 when the queue is drained.
  const struct {
    const char* name;
    size_t from;  // undo actions before the choice
    long row;
    size_t undosAfterFirstTurn;
    size_t undosAtEnd;
  } jumps[] = {
      {"the current row", 3, 3, 3, 3},
      {"redo two", 3, 5, 4, 5},
      {"back to the start", 3, 0, 2, 0},
      {"one redo", 0, 1, 1, 1},
  };
  // The canvas is shared by all cases, so each one first steps the manager itself to its starting
  // count, without going through the panel.
  for (const auto& j : jumps) {
    SCOPED_TRACE(j.name);
    while (undos() > j.from) tra_manager_undo(history());
    while (undos() < j.from) tra_manager_redo(history());
    choose(j.row);
    EXPECT_EQ(undos(), j.undosAfterFirstTurn);
    // Autosave is already on after the choice only when no step is left, as for the current row or
    // a single redo.
    EXPECT_EQ(canvas_->autoSaveEnabled(), j.undosAfterFirstTurn == j.undosAtEnd);
    im_run_loop_drain();
    EXPECT_EQ(undos(), j.undosAtEnd);
    // A jump only moves actions between the two stacks; none of the five may be lost.
    EXPECT_EQ(undos() + redos(), 5u);
    EXPECT_TRUE(canvas_->autoSaveEnabled());
    EXPECT_EQ(selectedRow(), long(j.undosAtEnd));
  }
}

TEST_F(HistoryPanelTest, ANewChoiceDuringAJumpEndsAtTheNewChoice) {
  choose(0);  // undo 3: one step now, two pending
  ASSERT_EQ(undos(), 2u);
  choose(5);  // from the 2 reached: redo 3
  EXPECT_EQ(undos(), 3u);
  EXPECT_FALSE(canvas_->autoSaveEnabled());
  im_run_loop_drain();
  // The two undos still pending from the first choice must be dropped. If they ran as well, the
  // count would end at 3 instead of 5.
  EXPECT_EQ(undos(), 5u);
  EXPECT_EQ(redos(), 0u);
  EXPECT_TRUE(canvas_->autoSaveEnabled());
}

}  // namespace
