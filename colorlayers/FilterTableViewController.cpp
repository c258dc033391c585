// The filter list: rows from the filter table and the framework's registry.
#include "colorlayers/FilterTableViewController.h"

#include <algorithm>

#include "colorlayers/LayerFilterRows.h"
#include "panels/IMStyle.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableViewCell.h"

void FilterTableViewController::loadView() {
  table_ = UITableView::make(CGRectMake(0, 0, 280, 396), UITableViewStylePlain);
  setView(table_);
}

// The table is given the controller's own shared pointer, so the controller must already be owned
// by one, as make() arranges.
void FilterTableViewController::viewDidLoad() {
  IMStyle::styleTableView(*table_);
  if (UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiomPad)
    table_->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  auto self = std::static_pointer_cast<FilterTableViewController>(shared_from_this());
  table_->setDataSource(self);
  table_->setDelegate(self);
}

// Fills two parallel vectors indexed by table row. If only filters 0, 2 and 5 are listed, table
// row 1 holds identifier 2. It appends without clearing, so built_ must keep it to one run.
void FilterTableViewController::buildRows() {
  const std::vector<std::string> registered = CIFilter::filterNamesInCategories({});
  for (unsigned row = 0; row < LayerFilterRows::kCount; ++row) {
    if (!LayerFilterRows::listed(row, registered)) continue;
    filterIds_.push_back(row);
    filterNames_.push_back(LayerFilterRows::displayName(row));
  }
  built_ = true;
}

void FilterTableViewController::viewWillAppear(bool animated) {
  if (!built_) buildRows();
  // setSelected does not touch the table, so each appearance reloads to move the checkmark, and
  // does so before scrolling to a row.
  table_->reloadData();
  auto it = std::find(filterIds_.begin(), filterIds_.end(), selected_);
  if (it != filterIds_.end())
    table_->scrollToRowAtIndexPath({0, long(it - filterIds_.begin())}, UITableViewScrollPositionMiddle, animated);
}

std::shared_ptr<UITableViewCell> FilterTableViewController::cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    cell = UITableViewCell::make(UITableViewCellStyleDefault, kCellIdentifier);
    auto selectedBackground = UIView::make();
    selectedBackground->setBackgroundColor(IMStyle::color(kIMStyleSelection));
    cell->setSelectedBackgroundView(selectedBackground);
  }
  const size_t row = size_t(ip.row);
  // A negative row becomes a huge size_t, so this one test catches both ends.
  if (row >= filterIds_.size()) return cell;
  cell->textLabel()->setText(filterNames_[row]);
  IMStyle::styleLabel(*cell->textLabel());
  // Set for checked and unchecked rows alike, since a reused cell may still carry another row's
  // checkmark.
  cell->setAccessoryType(filterIds_[row] == selected_ ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
  cell->setBackgroundColor(UIColor::clearColor());
  return cell;
}

// Reports the identifier, not the row number. selected_ is left alone here; the checkmark moves
// only after setSelected and a reload.
void FilterTableViewController::didSelectRowAtIndexPath(UITableView&, NSIndexPath ip) {
  if (ip.row < 0 || size_t(ip.row) >= filterIds_.size()) return;
  if (auto delegate = delegate_.lock()) delegate->filterSelected(filterIds_[size_t(ip.row)]);
}
