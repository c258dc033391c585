// The table is the controller's view; it is made when the view loads.
#include "platform/uikit/UITableViewController.h"

std::shared_ptr<UITableView> UITableViewController::tableView() {
  loadViewIfNeeded();
  return tableView_;
}

void UITableViewController::loadView() {
  tableView_ = UITableView::make(CGRectMake(0, 0, 320, 480), style_);
  auto self = std::dynamic_pointer_cast<UITableViewController>(sharedController());
  tableView_->setDataSource(self);
  tableView_->setDelegate(self);
  setView(tableView_);
}
