// The statistics screen: the time texts, the seven figures with grouping
// and the signed undo count, the tools in counter order made once, and the
// flow of the construction row with and without a time-lapse.
#include <gtest/gtest.h>

#include "canvas/SketchView.h"
#include "documents/screens/SketchStatsAutoWipCell.h"
#include "documents/screens/SketchStatsTable.h"
#include "panels/IMTableViewHeaderView.h"
#include "platform/base/im_thread.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIWindow.h"
#include "tests/documents/screens/stats_screen_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace stats_screen_fixture;

// Each test starts with a fresh screen bound to empty statistics but not yet in a window; show()
// adds the window for tests that ask the table for counts or rectangles. The screen does not own
// the statistics, so stats_ has to stay set for as long as a test expects real figures.
class StatsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    theme();
    stats_ = std::make_shared<SketchStats>();
    screen_ = SketchStatsTable::make();
    // The fractions make the rounding visible: 1000.4 goes down to 1000 and 749.6 up to 750, while
    // plain truncation would give 749.
    screen_->setCanvasSize(CGSizeMake(1000.4, 749.6));
    screen_->setStats(stats_);
  }
  // The screen in a window, laid out.
  UITableView& show() {
    window_ = UIWindow::make(CGRectMake(0, 0, 375, 900));
    window_->setRootViewController(screen_);
    window_->makeKeyAndVisible();
    window_->layoutIfNeeded();
    return *screen_->tableView();
  }
  // Asks the screen itself for the cell rather than the table, so the texts reflect the counters
  // at the moment of the call and no reloadData is needed after a setValue.
  std::pair<std::string, std::string> row(long section, long r) {
    auto cell = screen_->cellForRowAtIndexPath(*screen_->tableView(), {section, r});
    return {cell->textLabel()->text(), cell->detailTextLabel()->text()};
  }

  std::shared_ptr<SketchStats> stats_;
  std::shared_ptr<SketchStatsTable> screen_;
  std::shared_ptr<UIWindow> window_;
  inkmoor_test::TempDir dir_;
};

TEST_F(StatsScreenTest, TimeTexts) {
  // The pairs sit on both sides of each switch. Seconds are kept up to 89, then whole minutes are
  // cut, not rounded (119 / 60 gives 1). From 3600 on, a zero minute part is left out, so 3659 is
  // "1 hour". The largest value is 1193046 * 3600 + 1695 seconds, and 1695 seconds are 28 full
  // minutes.
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "0 seconds"},        {1, "1 second"},          {89, "89 seconds"},          {90, "1 minute"},
      {119, "1 minute"},       {120, "2 minutes"},       {3599, "59 minutes"},        {3600, "1 hour"},
      {3659, "1 hour"},        {3660, "1 hour, 1 minute"}, {7260, "2 hours, 1 minute"}, {7320, "2 hours, 2 minutes"},
      {4294967295u, "1193046 hours, 28 minutes"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(SketchStatsTable::timeText(seconds), text) << seconds;
}

TEST_F(StatsScreenTest, FiguresShowGroupedCountsAndUndosLessRedos) {
  // Pairs of counter index and value. Index 22 counts undos and 15 redos, so the last row shows 5
  // - 2 = 3.
  const std::pair<int, uint32_t> counters[] = {{20, 12345}, {7, 3}, {8, 1234567}, {23, 12}, {27, 3660}, {22, 5}, {15, 2}};
  for (const auto& [index, value] : counters) stats_->setValue(value, index);
  UITableView& table = show();
  EXPECT_EQ(screen_->navigationItem().title(), "Sketch stats");
  ASSERT_EQ(table.numberOfSections(), 3);
  EXPECT_EQ(table.numberOfRowsInSection(0), 1);
  EXPECT_EQ(table.numberOfRowsInSection(1), 7);
  EXPECT_EQ(table.rectForRowAtIndexPath({0, 0}).size.height, 84);
  EXPECT_EQ(table.rectForRowAtIndexPath({1, 3}).size.height, table.rowHeight());
  EXPECT_EQ(table.rectForHeaderInSection(2).size.height, IMTableViewHeaderView::height());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Resolution", "1000x750"}, {"Brush strokes", "12,345"}, {"Filters", "3"},
      {"Image loads", "1,234,567"}, {"Layers", "12"},         {"Time", "1 hour, 1 minute"},
      {"Undos", "3"}};
  for (long r = 0; r < 7; ++r) EXPECT_EQ(row(1, r), expected[size_t(r)]) << r;
  auto cell = screen_->cellForRowAtIndexPath(table, {1, 0});
  EXPECT_EQ(cell->reuseIdentifier(), "StatCell");
  EXPECT_EQ(cell->style(), UITableViewCellStyleValue1);
  EXPECT_EQ(cell->indentationLevel(), 1);
  EXPECT_FALSE(cell->backgroundColor());
  // More redone than undone: 0, not a wrapped unsigned count.
  stats_->setValue(2, 22);
  // 2 - 5 would wrap to 4294967293 in 32 unsigned bits.
  stats_->setValue(5, 15);
  EXPECT_EQ(row(1, 6).second, "0");
  EXPECT_EQ(SketchStatsTable::undoCount(*stats_), 0);
  // The screen does not keep the statistics alive.
  stats_.reset();
  EXPECT_FALSE(screen_->stats());
  // The row showed 12,345 before; with the statistics gone it still answers, with a zero count.
  EXPECT_EQ(row(1, 1).second, "0");
}

TEST_F(StatsScreenTest, ToolsFollowCounterOrderAndAreListedOnce) {
  // Tool numbers are not the counter index less a fixed offset: counter 32 belongs to tool 0 and
  // 38 to tool 4. Counter 36 is set to show that a non-zero value alone makes no row.
  stats_->setValue(7, 38);     // the pen's counter
  stats_->setValue(1500, 32);  // the brush's counter, listed first all the same
  stats_->setValue(9, 36);     // a counter of no tool
  UITableView& table = show();
  ASSERT_EQ(table.numberOfRowsInSection(2), 2);
  EXPECT_EQ(screen_->toolNames(),
            (std::vector<std::string>{SketchView::brushLocalizedName(0), SketchView::brushLocalizedName(4)}));
  // Two empty names would also compare equal above, so the name itself is checked.
  EXPECT_FALSE(screen_->toolNames()[0].empty());
  EXPECT_EQ(row(2, 0), std::make_pair(SketchView::brushLocalizedName(0), std::string("1,500")));
  EXPECT_EQ(row(2, 1), std::make_pair(SketchView::brushLocalizedName(4), std::string("7")));
  stats_->setValue(3, 46);
  table.reloadData();
  EXPECT_EQ(table.numberOfRowsInSection(2), 2);  // made once per screen
}

// Frames of the construction row's views, in the order they were added,
// with whether each is hidden.
TEST_F(StatsScreenTest, ConstructionRowFlowsRightOfTheFirstView) {
  struct Frame {
    CGRect rect;
    bool hidden;
  };
  // With a time-lapse the second view starts at 10 + 96 + 10 = 116, and each later one 5 after its
  // neighbour: 116 + 32 + 5 = 153. The last would end at 296 + 48 = 344, past 320, so it wraps to
  // x 116 and y 10 + 48 + 5 = 63. It would end at 111, below the row's 84, and is hidden. Without
  // a time-lapse the first reference image takes the corner, and the flow starts at 32 + 10 = 42.
  struct Case {
    const char* name;
    int snapshots;
    CGFloat width;
    std::vector<Frame> frames;
  } cases[] = {
      {"time-lapse", 2, 320,
       {{CGRectMake(10, 10, 96, 96), false},
        {CGRectMake(116, 10, 32, 32), false},
        {CGRectMake(153, 10, 32, 32), false},
        {CGRectMake(190, 10, 48, 48), false},
        {CGRectMake(243, 10, 48, 48), false},
        {CGRectMake(116, 63, 48, 48), true}}},  // wraps at spacing 5 and falls below the 84-point row
      {"no time-lapse", 0, 200,
       {{CGRectMake(0, 0, 32, 32), false},
        {CGRectMake(42, 10, 32, 32), false},
        {CGRectMake(79, 10, 48, 48), false},
        {CGRectMake(132, 10, 48, 48), false},
        {CGRectMake(42, 63, 48, 48), true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stats = made_stats(c.snapshots, 2, 3, dir_.path());
    // A tip that failed to register would shift the frames below, so the count is settled first.
    ASSERT_EQ(stats->brushCount(), 3u);
    auto cell = SketchStatsAutoWipCell::initWithStats(stats);
    cell->setFrame(CGRectMake(0, 0, c.width, 84));
    cell->layoutIfNeeded();
    const auto views = cell->contentView()->subviews();
    ASSERT_EQ(views.size(), c.frames.size());
    for (size_t i = 0; i < views.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(CGRectEqualToRect(views[i]->frame(), c.frames[i].rect));
      EXPECT_EQ(views[i]->isHidden(), c.frames[i].hidden);
      // A view may show a still image or a run of animation frames, but must not be blank.
      EXPECT_TRUE(std::dynamic_pointer_cast<UIImageView>(views[i])->image() ||
                  !std::dynamic_pointer_cast<UIImageView>(views[i])->animationImages().empty());
    }
    // Without a time-lapse the first view is a plain reference image, hence zero frames.
    EXPECT_EQ(std::dynamic_pointer_cast<UIImageView>(views[0])->animationImages().size(), size_t(c.snapshots));
  }
}

}  // namespace
