// Rows come from the first level's grouping; a missing section, category
// or first level has none.
#include "community/BackgroundImageCategoryTable.h"

#include "community/BackgroundCell.h"
#include "community/CommunityCell.h"
#include "community/BackgroundImageTable.h"
#include "community/FadingImageLoad.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_formatters.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIProgressView.h"

// Stores the two indexes, not the category's name, so the name is looked up afresh at each use.
// The section index counts from 0 among the kept sections, one less than the first level's table
// section.
std::shared_ptr<BackgroundImageCategoryTable> BackgroundImageCategoryTable::make(
    const std::shared_ptr<BackgroundImageTable>& backgroundTable, uint32_t sectionIndex, uint32_t categoryIndex) {
  auto t = std::make_shared<BackgroundImageCategoryTable>();
  t->backgroundTable_ = backgroundTable;
  t->sectionIndex_ = sectionIndex;
  t->categoryIndex_ = categoryIndex;
  return t;
}

void BackgroundImageCategoryTable::loadView() {
  table_ = UITableView::make(
      CGRectMake(0, 0, BackgroundImageTable::kContentSize.width, BackgroundImageTable::kContentSize.height),
      UITableViewStylePlain);
  setView(table_);
}

void BackgroundImageCategoryTable::viewDidLoad() {
  IMStyle::styleTableView(*table_);
  // shared_from_this needs a shared_ptr owner, which make provides; a controller built on the
  // stack could not get through this step.
  auto self = std::static_pointer_cast<BackgroundImageCategoryTable>(shared_from_this());
  table_->setDataSource(self);
  table_->setDelegate(self);
}

void BackgroundImageCategoryTable::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  setPreferredContentSize(BackgroundImageTable::kContentSize);
}

// An empty result stands for a first level that is gone, an index out of range or a name that is
// not text.
std::string BackgroundImageCategoryTable::category() const {
  auto first = backgroundTable();
  return first ? first->categoryName(sectionIndex_, categoryIndex_) : "";
}

long BackgroundImageCategoryTable::numberOfRowsInSection(UITableView&, long) {
  auto first = backgroundTable();
  const std::string name = category();
  // The test for an empty name matters because templates with an empty category text are grouped
  // under ""; without it, a missing category would list them.
  return first && !name.empty() ? long(first->backgroundsOf(name).size()) : 0;
}

std::shared_ptr<UITableViewCell> BackgroundImageCategoryTable::cellForRowAtIndexPath(UITableView& table,
                                                                                     NSIndexPath ip) {
  auto cell = std::static_pointer_cast<BackgroundCell>(
      dequeueCommunityCell(table, BackgroundCell::kIdentifier, [] { return BackgroundCell::make(); }));
  // The locked pointer must live to the end of the method, as the list below is a reference into
  // the first level's grouping.
  auto first = backgroundTable();
  if (!first || ip.row < 0) return cell;
  const auto& list = first->backgroundsOf(category());
  if (size_t(ip.row) >= list.size()) return cell;
  const auto& background = list[size_t(ip.row)];
  cell->label()->setText(background->title());
  cell->sublabel()->setText(background->attribution());
  // A count of 0 becomes an empty text, which makes the cell's layoutSubviews hide the badge.
  cell->downloadLabel()->setText(background->downloads() == 0
                                     ? ""
                                     : NSNumberFormatter::localizedStringFromNumber(NSAny(background->downloads()),
                                                                                    NSNumberFormatterDecimalStyle));
  // A reused cell may still show the bar of another row's download.
  cell->progress()->setHidden(true);
  loadImageFadingIn(cell->image(), background->thumb());
  // The badge's width follows its text, so new text needs a new layout even when the row's size is
  // unchanged.
  cell->setNeedsLayout();
  return cell;
}

void BackgroundImageCategoryTable::didSelectRowAtIndexPath(UITableView& table, NSIndexPath ip) {
  auto first = backgroundTable();
  // The upper bound of the row is checked by downloadBackground. The table goes along so that the
  // first level can find the tapped cell and show progress in it.
  if (first && ip.row >= 0) first->downloadBackground(uint32_t(ip.row), category(), table);
}
