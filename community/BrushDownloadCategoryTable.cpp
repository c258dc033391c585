// Rows come from the first level's grouping; a missing section or category
// has none. Pictures load through the image download cache and fade in
// unless memory had them.
#include "community/BrushDownloadCategoryTable.h"

#include "community/BrushDownloadCell.h"
#include "community/CommunityCell.h"
#include "community/BrushDownloadTable.h"
#include "community/FadingImageLoad.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_formatters.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIProgressView.h"

// The screen keeps indices rather than brushes and looks them up in the first level each time.
// They stay valid because the first level accepts a list only once. The strong reference keeps
// that grouping alive while this screen is shown.
std::shared_ptr<BrushDownloadCategoryTable> BrushDownloadCategoryTable::make(
    std::shared_ptr<BrushDownloadTable> downloadTable, uint32_t sectionIndex, uint32_t categoryIndex) {
  auto t = std::make_shared<BrushDownloadCategoryTable>();
  t->downloadTable_ = std::move(downloadTable);
  t->sectionIndex_ = sectionIndex;
  t->categoryIndex_ = categoryIndex;
  return t;
}

void BrushDownloadCategoryTable::loadView() {
  table_ = UITableView::make(CGRectMake(0, 0, BrushDownloadTable::kContentSize.width,
                                        BrushDownloadTable::kContentSize.height),
                             UITableViewStylePlain);
  table_->setRowHeight(44);
  setView(table_);
}

void BrushDownloadCategoryTable::viewDidLoad() {
  IMStyle::styleTableView(*table_);
  // shared_from_this needs an owning shared_ptr, which make provides; it could not be called in a
  // constructor.
  auto self = std::static_pointer_cast<BrushDownloadCategoryTable>(shared_from_this());
  table_->setDataSource(self);
  table_->setDelegate(self);
}

long BrushDownloadCategoryTable::numberOfRowsInSection(UITableView&, long) {
  return downloadTable_ ? long(downloadTable_->brushesOf(sectionIndex_, categoryIndex_).size()) : 0;
}

std::shared_ptr<UITableViewCell> BrushDownloadCategoryTable::cellForRowAtIndexPath(UITableView& table,
                                                                                   NSIndexPath ip) {
  auto cell = std::static_pointer_cast<BrushDownloadCell>(
      dequeueCommunityCell(table, BrushDownloadCell::kIdentifier, [] { return BrushDownloadCell::make(); }));
  // The reference points into the first level's grouping, or to its shared empty vector, so
  // nothing is copied per row. downloadTable_ is not checked because without it the row count is
  // 0.
  const auto& brushes = downloadTable_->brushesOf(sectionIndex_, categoryIndex_);
  if (ip.row < 0 || size_t(ip.row) >= brushes.size()) return cell;
  const auto& brush = brushes[size_t(ip.row)];
  cell->label()->setText(brush->title());
  cell->sublabel()->setText(brush->attribution());
  // An empty text is what makes the cell's layout hide the badge, so a count of 0 shows none.
  // Other counts get the locale's grouping, such as 1,234.
  cell->downloadLabel()->setText(brush->downloads() == 0 ? ""
                                                         : NSNumberFormatter::localizedStringFromNumber(
                                                               NSAny(brush->downloads()), NSNumberFormatterDecimalStyle));
  // A reused cell may still show the bar that downloadBrush revealed for another row.
  cell->progress()->setHidden(true);
  loadImageFadingIn(cell->imageShape(), brush->shape());
  loadImageFadingIn(cell->imagePreview(), brush->preview());
  // The badge is sized from its text during layout, so new text needs a new pass.
  cell->setNeedsLayout();
  return cell;
}

// The order here is row, category, section, while brushesOf takes the section first. All are
// uint32_t, so the compiler would not notice a swap. The sign is checked before the cast, which
// would turn -1 into 4294967295.
void BrushDownloadCategoryTable::didSelectRowAtIndexPath(UITableView& table, NSIndexPath ip) {
  if (downloadTable_ && ip.row >= 0) downloadTable_->downloadBrush(uint32_t(ip.row), categoryIndex_, sectionIndex_, table);
}
