// Rows of the shortcut editor's plain lists. A preset row is the preset
// store's row (read at once, without a long press); every other row is a
// reused themed cell.
#include "desktop/IMShortcutTableController.h"

#include "panels/IMStyle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableViewCell.h"
#include "toolsettings/IMPresetCell.h"
#include "toolsettings/ToolPresets.h"

std::shared_ptr<IMShortcutTableController> IMShortcutTableController::make() {
  return std::make_shared<IMShortcutTableController>();
}

// Before the view is loaded the options are just kept, since the first load reads them anyway;
// afterwards the table has to be told to reload.
void IMShortcutTableController::setOptions(std::vector<NSAny> options) {
  options_ = std::move(options);
  if (isViewLoaded()) tableView()->reloadData();
}

void IMShortcutTableController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  auto table = tableView();
  table->setBackgroundColor(UIColor::clearColor());
  table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  // Runs when a new cell is needed, so colours and label style are set once per cell and
  // cellForRowAtIndexPath fills in what differs by row.
  table->registerCell(kCellIdentifier, [](const std::string& id) {
    auto cell = UITableViewCell::make(UITableViewCellStyleDefault, id);
    cell->setBackgroundColor(UIColor::clearColor());
    auto selected = UIView::make(cell->bounds());
    selected->setBackgroundColor(IMStyle::color("$selection"));
    cell->setSelectedBackgroundView(selected);
    IMStyle::styleLabel(*cell->textLabel());
    return cell;
  });
}

std::shared_ptr<UITableViewCell> IMShortcutTableController::cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) {
  // at() throws for a row beyond the options instead of reading past them.
  const NSAny& option = options_.at(static_cast<size_t>(ip.row));
  if (!option["preset"].isNil()) {
    auto info = option["info"].objectAs<ToolPresetInfo>();
    // A preset option without its info object still gets a row, drawn from an otherwise empty info
    // that holds just the path.
    ToolPresetInfo shown = info ? *info : ToolPresetInfo{};
    if (!info) shown.path = option["preset"].isString() ? option["preset"].string() : std::string();
    const bool smudge = option["tool"].isString() && option["tool"].string() == "Smudge";
    return ToolPresets::cellForPreset(shown, !smudge, table, nullptr);
  }
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, ip);
  // Text and mark are both set every time, even to empty and none, because a reused cell still has
  // those of its previous row.
  cell->textLabel()->setText(option["label"].isString() ? option["label"].string() : std::string());
  cell->setAccessoryType(option["list"].isNil() ? UITableViewCellAccessoryNone
                                                : UITableViewCellAccessoryDisclosureIndicator);
  return cell;
}

void IMShortcutTableController::didSelectRowAtIndexPath(UITableView&, NSIndexPath ip) {
  // A row outside the options is dropped, and without a block a choice has no effect.
  if (ip.row < 0 || static_cast<size_t>(ip.row) >= options_.size()) return;
  if (block_) block_(options_[static_cast<size_t>(ip.row)]);
}
