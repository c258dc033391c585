// Tables: visible cells only with reuse, taps select, swipes reveal the
// delete button, row changes, floating headers, scrolling by pan.
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "tests/uikit/controller_fixture.h"

namespace {

class Rows : public UITableViewDataSource, public UITableViewDelegate {
 public:
  explicit Rows(std::vector<long> counts) : counts(std::move(counts)) {}
  long numberOfSectionsInTableView(UITableView&) override { return static_cast<long>(counts.size()); }
  long numberOfRowsInSection(UITableView&, long s) override { return counts[static_cast<size_t>(s)]; }
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) override {
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) {
      cell = UITableViewCell::make(UITableViewCellStyleSubtitle, "row");
      ++made;
    }
    cell->textLabel()->setText("Row " + std::to_string(ip.row));
    return cell;
  }
  std::string titleForHeaderInSection(UITableView&, long s) override {
    return headers ? "Section " + std::to_string(s) : "";
  }
  void commitEditingStyle(UITableView& table, UITableViewCellEditingStyle style, NSIndexPath ip) override {
    commits.push_back(ip);
    EXPECT_EQ(style, UITableViewCellEditingStyleDelete);
    --counts[static_cast<size_t>(ip.section)];
    table.deleteRowsAtIndexPaths({ip}, UITableViewRowAnimationMiddle);
  }
  std::optional<NSIndexPath> willSelectRowAtIndexPath(UITableView&, NSIndexPath ip) override {
    if (ip.row == 3) return std::nullopt;  // row 3 cannot be selected
    return ip;
  }
  void didSelectRowAtIndexPath(UITableView&, NSIndexPath ip) override { selected.push_back(ip); }
  void didDeselectRowAtIndexPath(UITableView&, NSIndexPath ip) override { deselected.push_back(ip); }

  std::vector<long> counts;
  bool headers = false;
  int made = 0;
  std::vector<NSIndexPath> commits, selected, deselected;
};

class TableTest : public ControllerTest {
 protected:
  void makeTable(std::vector<long> counts) {
    rows_ = std::make_shared<Rows>(std::move(counts));
    table_ = UITableView::make(CGRectMake(0, 0, 320, 400));
    table_->setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentNever);
    window_->addSubview(table_);
    table_->setDataSource(rows_);
    table_->setDelegate(rows_);
    table_->layoutIfNeeded();
  }
  CGPoint rowCentre(NSIndexPath ip) {
    CGRect r = table_->convertRectToView(table_->rectForRowAtIndexPath(ip), nullptr);
    return {CGRectGetMidX(r), CGRectGetMidY(r)};
  }
  std::shared_ptr<Rows> rows_;
  std::shared_ptr<UITableView> table_;
};

TEST_F(TableTest, AThousandRowsMakeOnlyTheVisibleCellsAndReuseThem) {
  makeTable({1000});
  EXPECT_EQ(table_->contentSize().height, 44000);
  // 400 / 44 = 9.09: rows 0..9 show.
  EXPECT_EQ(rows_->made, 10);
  EXPECT_EQ(table_->visibleCells().size(), 10u);
  table_->setContentOffset({0, 44 * 500 + 22});
  auto visible = table_->indexPathsForVisibleRows();
  ASSERT_FALSE(visible.empty());
  EXPECT_EQ(visible.front(), NSIndexPath::indexPathForRow(500, 0));
  EXPECT_EQ(visible.back(), NSIndexPath::indexPathForRow(509, 0));
  EXPECT_EQ(table_->cellForRowAtIndexPath({0, 505})->textLabel()->text(), "Row 505");
  EXPECT_LE(rows_->made, 11);  // the jump reused the cells that left
  // Scroll through the whole table a row at a time.
  for (CGFloat y = 0; y <= 44000 - 400; y += 44) table_->setContentOffset({0, y});
  EXPECT_LE(rows_->made, 12);
  EXPECT_EQ(table_->cellForRowAtIndexPath({0, 0}), nullptr);
  EXPECT_EQ(table_->subviews().size(), table_->visibleCells().size());
}

TEST_F(TableTest, AScriptedTapSelectsTheRowThroughTheDelegate) {
  makeTable({20});
  tap(rowCentre({0, 2}));
  ASSERT_EQ(rows_->selected.size(), 1u);
  EXPECT_EQ(rows_->selected[0], NSIndexPath::indexPathForRow(2, 0));
  EXPECT_EQ(table_->indexPathForSelectedRow(), NSIndexPath::indexPathForRow(2, 0));
  EXPECT_TRUE(table_->cellForRowAtIndexPath({0, 2})->isSelected());
  EXPECT_FALSE(table_->cellForRowAtIndexPath({0, 2})->isHighlighted());
  tap(rowCentre({0, 3}));  // refused by the delegate
  EXPECT_EQ(rows_->selected.size(), 1u);
  tap(rowCentre({0, 5}));
  EXPECT_EQ(rows_->deselected, std::vector<NSIndexPath>{NSIndexPath::indexPathForRow(2, 0)});
  EXPECT_EQ(table_->indexPathsForSelectedRows(), std::vector<NSIndexPath>{NSIndexPath::indexPathForRow(5, 0)});
  // A drag that scrolls selects nothing.
  injector_->down(1, {100, 300}, now());
  injector_->move(1, {100, 250}, now() + 0.05);
  injector_->move(1, {100, 200}, now() + 0.1);
  injector_->up(1, {100, 200}, now() + 0.15);
  EXPECT_EQ(rows_->selected.size(), 2u);
  EXPECT_EQ(table_->contentOffset().y, 100);
  // Selecting in code scrolls the row to the middle without delegate calls.
  table_->selectRowAtIndexPath({0, 10}, false, UITableViewScrollPositionMiddle);
  EXPECT_EQ(table_->contentOffset().y, 10 * 44 + 22 - 200);
  EXPECT_EQ(rows_->selected.size(), 2u);
}

TEST_F(TableTest, ASwipeDeleteCommitsOnce) {
  makeTable({5});
  CGPoint c = rowCentre({0, 1});
  injector_->down(1, {c.x + 100, c.y}, now());
  injector_->move(1, {c.x + 40, c.y}, now() + 0.05);
  injector_->move(1, {c.x - 20, c.y}, now() + 0.1);
  injector_->up(1, {c.x - 20, c.y}, now() + 0.15);
  ASSERT_EQ(table_->rowShowingDeleteConfirmation(), NSIndexPath::indexPathForRow(1, 0));
  EXPECT_TRUE(rows_->selected.empty());
  auto cell = table_->cellForRowAtIndexPath({0, 1});
  auto button = cell->deleteConfirmationButton();
  ASSERT_TRUE(button);
  EXPECT_EQ(button->currentTitle(), "Delete");
  CGRect bf = button->convertRectToView(button->bounds(), nullptr);
  EXPECT_EQ(bf.size.width, UITableViewCell::kDeleteButtonWidth);
  tap({CGRectGetMidX(bf), CGRectGetMidY(bf)});
  tap({CGRectGetMidX(bf), CGRectGetMidY(bf)});  // the button is gone: a tap on the row below
  ASSERT_EQ(rows_->commits.size(), 1u);
  EXPECT_EQ(rows_->commits[0], NSIndexPath::indexPathForRow(1, 0));
  EXPECT_EQ(table_->numberOfRowsInSection(0), 4);
  EXPECT_EQ(table_->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "Row 1");
  EXPECT_FALSE(table_->rowShowingDeleteConfirmation());
}

TEST_F(TableTest, RowChangesMoveTheSelectionAndMismatchedCountsReload) {
  makeTable({10});
  table_->selectRowAtIndexPath({0, 4}, false, UITableViewScrollPositionNone);
  rows_->counts[0] = 12;
  table_->beginUpdates();
  table_->insertRowsAtIndexPaths({{0, 0}, {0, 1}}, UITableViewRowAnimationTop);
  table_->endUpdates();
  EXPECT_EQ(table_->indexPathForSelectedRow(), NSIndexPath::indexPathForRow(6, 0));
  rows_->counts[0] = 11;
  table_->deleteRowsAtIndexPaths({{0, 6}}, UITableViewRowAnimationAutomatic);
  EXPECT_FALSE(table_->indexPathForSelectedRow());
  EXPECT_EQ(table_->contentSize().height, 11 * 44);
  // Counts that do not add up: the table reloads instead of crashing.
  table_->selectRowAtIndexPath({0, 2}, false, UITableViewScrollPositionNone);
  rows_->counts[0] = 3;
  table_->deleteRowsAtIndexPaths({{0, 0}}, UITableViewRowAnimationAutomatic);
  EXPECT_EQ(table_->numberOfRowsInSection(0), 3);
  EXPECT_FALSE(table_->indexPathForSelectedRow());
  EXPECT_EQ(table_->visibleCells().size(), 3u);
}

TEST_F(TableTest, SectionHeadersFloatWhileTheirSectionShows) {
  rows_ = nullptr;
  makeTable({10, 10});
  rows_->headers = true;
  table_->reloadData();
  table_->layoutIfNeeded();
  EXPECT_EQ(table_->rectForHeaderInSection(1).origin.y, 28 + 440);
  table_->setContentOffset({0, 100});
  auto header = table_->headerViewForSection(0);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->frame().origin.y, 100);  // pinned at the top
  auto label = std::static_pointer_cast<UITableViewHeaderFooterView>(header)->textLabel();
  EXPECT_EQ(label->text(), "Section 0");
  table_->setContentOffset({0, 460});  // section 1's header pushes section 0's away
  EXPECT_EQ(table_->headerViewForSection(0)->frame().origin.y, 468 - 28);
  EXPECT_EQ(table_->headerViewForSection(1)->frame().origin.y, 468);
  auto first = table_->indexPathsForVisibleRows().front();
  EXPECT_EQ(first, NSIndexPath::indexPathForRow(9, 0));
}

class ScrollSpy : public UIScrollViewDelegate {
 public:
  void scrollViewWillBeginDragging(UIScrollView&) override { calls.push_back("begin"); }
  void scrollViewWillEndDragging(UIScrollView&, CGPoint, CGPoint* target) override {
    calls.push_back("willEnd");
    if (snapTo) *target = *snapTo;
  }
  void scrollViewDidEndDragging(UIScrollView&, bool decelerate) override {
    calls.push_back(decelerate ? "didEnd settle" : "didEnd");
  }
  void scrollViewDidEndDecelerating(UIScrollView&) override { calls.push_back("settled"); }
  std::vector<std::string> calls;
  std::optional<CGPoint> snapTo;
};

TEST_F(ControllerTest, ScrollViewsPanWithinTheirEdgesAndBounceBack) {
  auto scroll = UIScrollView::make(CGRectMake(0, 0, 200, 200));
  scroll->setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentNever);
  scroll->setContentSize({200, 500});
  window_->addSubview(scroll);
  auto spy = std::make_shared<ScrollSpy>();
  scroll->setScrollDelegate(spy);
  auto drag = [&](CGFloat fromY, CGFloat toY) {
    injector_->down(1, {100, fromY}, now());
    injector_->move(1, {100, (fromY + toY) / 2}, now() + 0.05);
    injector_->move(1, {100, toY}, now() + 0.1);
    injector_->up(1, {100, toY}, now() + 0.15);
  };
  drag(150, 50);
  EXPECT_EQ(scroll->contentOffset().y, 100);
  EXPECT_EQ(spy->calls, (std::vector<std::string>{"begin", "willEnd", "didEnd"}));
  spy->calls.clear();
  // Past the top the content follows at half speed, then settles at the edge.
  injector_->down(1, {100, 20}, now());
  injector_->move(1, {100, 100}, now() + 0.05);
  injector_->move(1, {100, 180}, now() + 0.1);
  EXPECT_EQ(scroll->contentOffset().y, -30);  // 100 - 160 = -60, halved past the edge
  EXPECT_TRUE(scroll->isDragging());
  injector_->up(1, {100, 180}, now() + 0.15);
  EXPECT_EQ(scroll->contentOffset().y, 0);
  EXPECT_EQ(spy->calls, (std::vector<std::string>{"begin", "willEnd", "didEnd settle", "settled"}));
  // The delegate may choose where it settles; without bounces it clamps at once.
  spy->snapTo = CGPoint{0, 250};
  scroll->setBounces(false);
  drag(150, 100);
  EXPECT_EQ(scroll->contentOffset().y, 250);
  // A sideways drag cannot scroll content no wider than the view.
  drag(150, 150);
  injector_->down(1, {150, 100}, now());
  injector_->move(1, {100, 100}, now() + 0.05);
  injector_->move(1, {50, 100}, now() + 0.1);
  injector_->up(1, {50, 100}, now() + 0.15);
  EXPECT_EQ(scroll->contentOffset().x, 0);
}

}  // namespace
