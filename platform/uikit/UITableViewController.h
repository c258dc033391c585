#pragma once
// A view controller whose view is a table it answers for as data source
// and delegate (no rows until a subclass fills them in).
#include <memory>

#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"

class UITableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  explicit UITableViewController(UITableViewStyle style = UITableViewStylePlain) : style_(style) {}
  std::string className() const override { return "UITableViewController"; }

  // Loads the view on first use.
  std::shared_ptr<UITableView> tableView();
  void loadView() override;

  long numberOfRowsInSection(UITableView&, long) override { return 0; }
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView&, NSIndexPath) override { return nullptr; }

 private:
  UITableViewStyle style_;
  std::shared_ptr<UITableView> tableView_;
};
