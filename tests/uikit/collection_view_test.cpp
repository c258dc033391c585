// Collection views with the flow layout: frames in both directions, reuse,
// highlight and selection by taps, scrolling an item to the centre.
#include "platform/uikit/UICollectionView.h"
#include "tests/uikit/controller_fixture.h"

namespace {

class Items : public UICollectionViewDataSource, public UICollectionViewDelegate {
 public:
  explicit Items(long count) : count(count) {}
  long numberOfItemsInSection(UICollectionView&, long) override { return count; }
  std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override {
    auto cell = view.dequeueReusableCellWithReuseIdentifier("item", ip);
    cell->setTag(ip.item());
    return cell;
  }
  void didHighlightItemAtIndexPath(UICollectionView&, NSIndexPath ip) override { log("highlight", ip); }
  void didUnhighlightItemAtIndexPath(UICollectionView&, NSIndexPath ip) override { log("unhighlight", ip); }
  bool shouldSelectItemAtIndexPath(UICollectionView&, NSIndexPath ip) override { return ip.item() != 1; }
  void didSelectItemAtIndexPath(UICollectionView&, NSIndexPath ip) override { log("select", ip); }
  void didDeselectItemAtIndexPath(UICollectionView&, NSIndexPath ip) override { log("deselect", ip); }
  std::optional<CGSize> sizeForItemAtIndexPath(UICollectionView&, NSIndexPath ip) override {
    if (wideFirst && ip.item() == 0) return CGSize{130, 40};
    return std::nullopt;
  }
  void log(const char* what, NSIndexPath ip) { calls.push_back(std::string(what) + " " + std::to_string(ip.item())); }
  long count;
  bool wideFirst = false;
  std::vector<std::string> calls;
};

class CollectionTest : public ControllerTest {
 protected:
  void makeView(long count, UICollectionViewScrollDirection direction, CGRect frame) {
    items_ = std::make_shared<Items>(count);
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setScrollDirection(direction);
    layout->setItemSize({60, 40});
    layout->setSectionInset({5, 5, 5, 5});
    view_ = UICollectionView::make(frame, layout);
    view_->setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentNever);
    view_->registerCell("item", [this](const std::string& id) {
      ++made_;
      return UICollectionViewCell::make(id);
    });
    window_->addSubview(view_);
    view_->setDataSource(items_);
    view_->setDelegate(items_);
    view_->layoutIfNeeded();
  }
  CGRect frameOf(long item) { return view_->layoutAttributesForItemAtIndexPath({0, item})->frame; }
  CGPoint centreInWindow(long item) {
    CGRect r = view_->convertRectToView(frameOf(item), nullptr);
    return {CGRectGetMidX(r), CGRectGetMidY(r)};
  }
  std::shared_ptr<Items> items_;
  std::shared_ptr<UICollectionView> view_;
  int made_ = 0;
};

TEST_F(CollectionTest, VerticalFlowSpreadsFullLinesAndCentresALoneItem) {
  // 210 wide, insets 5: 200 across; three 60-wide items need 200 with 10 gaps.
  makeView(7, UICollectionViewScrollDirectionVertical, CGRectMake(0, 0, 210, 300));
  struct Case {
    long item;
    CGRect frame;
  } cases[] = {
      {0, CGRectMake(5, 5, 60, 40)},   {1, CGRectMake(75, 5, 60, 40)},  {2, CGRectMake(145, 5, 60, 40)},
      {3, CGRectMake(5, 55, 60, 40)},  {5, CGRectMake(145, 55, 60, 40)},
      {6, CGRectMake(75, 105, 60, 40)},  // alone on its line: centred
  };
  for (auto& c : cases) EXPECT_TRUE(CGRectEqualToRect(frameOf(c.item), c.frame)) << c.item;
  EXPECT_EQ(view_->contentSize().height, 150);
  // A wider first item leaves room for one more on its line; the spacing grows.
  items_->wideFirst = true;
  view_->reloadData();
  view_->layoutIfNeeded();
  EXPECT_TRUE(CGRectEqualToRect(frameOf(1), CGRectMake(145, 5, 60, 40)));
  EXPECT_TRUE(CGRectEqualToRect(frameOf(2), CGRectMake(5, 55, 60, 40)));
}

TEST_F(CollectionTest, HorizontalFlowFillsColumnsAndReusesCells) {
  makeView(100, UICollectionViewScrollDirectionHorizontal, CGRectMake(0, 0, 300, 100));
  // 90 high across: two 40-high items per column, columns 70 apart.
  EXPECT_TRUE(CGRectEqualToRect(frameOf(0), CGRectMake(5, 5, 60, 40)));
  EXPECT_TRUE(CGRectEqualToRect(frameOf(1), CGRectMake(5, 55, 60, 40)));
  EXPECT_TRUE(CGRectEqualToRect(frameOf(2), CGRectMake(75, 5, 60, 40)));
  EXPECT_EQ(view_->contentSize().width, 5 + 50 * 60 + 49 * 10 + 5);
  size_t visible = view_->visibleCells().size();
  EXPECT_EQ(visible, 10u);  // columns 0..4 reach into 300 points
  EXPECT_EQ(made_, 10);
  for (CGFloat x = 0; x < 3000; x += 35) view_->setContentOffset({x, 0});
  EXPECT_LE(made_, 14);
  // Scrolled to the centre of the view.
  view_->scrollToItemAtIndexPath({0, 40}, UICollectionViewScrollPositionCenteredHorizontally, false);
  EXPECT_EQ(view_->contentOffset().x, CGRectGetMidX(frameOf(40)) - 150);
  auto cell = view_->cellForItemAtIndexPath({0, 40});
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->tag(), 40);
  EXPECT_EQ(view_->indexPathForCell(cell), NSIndexPath::indexPathForItem(40, 0));
}

TEST_F(CollectionTest, TapsHighlightThenSelectAndMultipleSelectionToggles) {
  makeView(6, UICollectionViewScrollDirectionVertical, CGRectMake(0, 0, 210, 300));
  tap(centreInWindow(0));
  tap(centreInWindow(1));  // refused by the delegate
  tap(centreInWindow(2));
  EXPECT_EQ(items_->calls, (std::vector<std::string>{"highlight 0", "unhighlight 0", "select 0", "highlight 1",
                                                      "unhighlight 1", "highlight 2", "unhighlight 2", "deselect 0",
                                                      "select 2"}));
  EXPECT_TRUE(view_->cellForItemAtIndexPath({0, 2})->isSelected());
  EXPECT_FALSE(view_->cellForItemAtIndexPath({0, 0})->isSelected());
  view_->setAllowsMultipleSelection(true);
  items_->calls.clear();
  tap(centreInWindow(4));
  tap(centreInWindow(3));
  tap(centreInWindow(4));
  EXPECT_EQ(view_->indexPathsForSelectedItems(),
            (std::vector<NSIndexPath>{NSIndexPath::indexPathForItem(2, 0), NSIndexPath::indexPathForItem(3, 0)}));
  // Selecting in code calls no delegate.
  items_->calls.clear();
  view_->selectItemAtIndexPath({0, 5}, false, UICollectionViewScrollPositionNone);
  EXPECT_TRUE(items_->calls.empty());
  EXPECT_EQ(view_->indexPathsForSelectedItems().back(), NSIndexPath::indexPathForItem(5, 0));
  // Deleting an item before a selected one moves the selection with it.
  items_->count = 5;
  view_->performBatchUpdates([&] { view_->deleteItemsAtIndexPaths({{0, 0}}); }, nullptr);
  EXPECT_EQ(view_->indexPathsForSelectedItems(),
            (std::vector<NSIndexPath>{NSIndexPath::indexPathForItem(1, 0), NSIndexPath::indexPathForItem(2, 0),
                                      NSIndexPath::indexPathForItem(4, 0)}));
  EXPECT_EQ(view_->visibleCells().size(), 5u);
}

}  // namespace
