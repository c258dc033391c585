#pragma once
// The Wacom stylus table: one row naming the device the Wacom kit has
// selected, or "None connected.". No screen opens it.
#include <memory>

#include "platform/uikit/UITableViewController.h"

class WacomViewController : public UITableViewController {
 public:
  static std::shared_ptr<WacomViewController> make() { return std::make_shared<WacomViewController>(); }
  std::string className() const override { return "WacomViewController"; }

  void viewDidLoad() override;
  long numberOfRowsInSection(UITableView&, long) override { return 1; }
  std::string titleForHeaderInSection(UITableView&, long) override { return "Connected stylus"; }
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) override;
};
