// The tag picker: a themed plain table; selecting a row toggles its tag in
// the borrowed set and its checkmark.
#include "community/IMUploadTags.h"

#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableViewCell.h"

// Lets the user tick tags from a list, writing each choice straight into a set owned elsewhere.
// The list may be given before the view exists, as the table asks for its rows once it has a data
// source; later lists reload it. Cells carry the tag as their text, and selection reads it back
// from there.
void IMUploadTags::setTags(std::vector<std::string> tags) {
  tags_ = std::move(tags);
  if (table_) table_->reloadData();
}

void IMUploadTags::loadView() {
  // viewDidLoad uses table_ without a check, so it must be created here.
  table_ = UITableView::make(CGRectMake(0, 0, 320, 480), UITableViewStylePlain);
  setView(table_);
}

void IMUploadTags::viewDidLoad() {
  setTitle(NSLocalizedString("Tags", ""));
  table_->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  IMStyle::styleTableView(*table_);
  // sharedController() requires that a shared_ptr already owns this picker.
  auto self = std::static_pointer_cast<IMUploadTags>(sharedController());
  table_->setDataSource(self);
  table_->setDelegate(self);
}

long IMUploadTags::numberOfRowsInSection(UITableView&, long) { return static_cast<long>(tags_.size()); }

std::string IMUploadTags::titleForHeaderInSection(UITableView&, long) {
  return NSLocalizedString("Please select only the tags that apply", "");
}

std::shared_ptr<UITableViewCell> IMUploadTags::cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("TagCell");
  if (!cell) cell = UITableViewCell::make(UITableViewCellStyleDefault, "TagCell");
  // A row outside the list gets an empty tag, which didSelectRowAtIndexPath later ignores.
  const std::string tag =
      indexPath.row >= 0 && indexPath.row < static_cast<long>(tags_.size()) ? tags_[size_t(indexPath.row)] : "";
  cell->textLabel()->setText(tag);
  auto set = tagSet();
  // Set in both cases, because a reused cell still has the mark of its former row.
  cell->setAccessoryType(set && set->count(tag) ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
  return cell;
}

void IMUploadTags::didSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) {
  auto cell = table.cellForRowAtIndexPath(indexPath);
  auto set = tagSet();
  if (!cell || !set || cell->textLabel()->text().empty()) return;
  const std::string tag = cell->textLabel()->text();
  // erase doubles as the membership test: 1 means the tag was ticked and is now gone, 0 means it
  // has to be inserted.
  const bool had = set->erase(tag) > 0;
  if (!had) set->insert(tag);
  cell->setAccessoryType(had ? UITableViewCellAccessoryNone : UITableViewCellAccessoryCheckmark);
}
