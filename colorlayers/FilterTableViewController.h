#pragma once
// The filter editor's list of filters: one row per filter the system
// offers (see LayerFilterRows), built when the list first appears, the
// current filter checked and scrolled to the middle. Choosing a row tells
// the delegate the filter's identifier.
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"

class FilterTableViewControllerDelegate {
 public:
  virtual ~FilterTableViewControllerDelegate() = default;
  virtual void filterSelected(unsigned filterId) = 0;
};

class FilterTableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "FilterCell";

  static std::shared_ptr<FilterTableViewController> make() { return std::make_shared<FilterTableViewController>(); }
  std::string className() const override { return "FilterTableViewController"; }

  void setDelegate(const std::weak_ptr<FilterTableViewControllerDelegate>& delegate) { delegate_ = delegate; }
  unsigned selected() const { return selected_; }
  void setSelected(unsigned filterId) { selected_ = filterId; }
  const std::vector<unsigned>& filterIds() const { return filterIds_; }
  const std::vector<std::string>& filterNames() const { return filterNames_; }
  const std::shared_ptr<UITableView>& tableView() const { return table_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  long numberOfRowsInSection(UITableView&, long) override { return long(filterIds_.size()); }
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  bool canEditRowAtIndexPath(UITableView&, NSIndexPath) override { return false; }
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;

 private:
  void buildRows();

  std::vector<unsigned> filterIds_;
  std::vector<std::string> filterNames_;
  unsigned selected_ = 0;
  bool built_ = false;
  std::weak_ptr<FilterTableViewControllerDelegate> delegate_;
  std::shared_ptr<UITableView> table_;
};
