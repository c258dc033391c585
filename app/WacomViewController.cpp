// The Wacom row asks the kit each time it is built.
#include "app/WacomViewController.h"

#include "panels/IMStyle.h"
#include "platform/stylus/WacomKit.h"
#include "platform/uikit/UILabel.h"

void WacomViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  IMStyle::styleTableView(*tableView());
}

std::shared_ptr<UITableViewCell> WacomViewController::cellForRowAtIndexPath(UITableView& table, NSIndexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("Cell");
  if (!cell) cell = UITableViewCell::make(UITableViewCellStyleDefault, "Cell");
  auto device = WacomKit::shared()->selectedDevice();
  cell->textLabel()->setText(device ? device->name() : "None connected.");
  return cell;
}
