#pragma once
// The second level of the "Add Brush" screen: the shared brushes of one
// category of one section, each with its tip shape, preview and download
// count. A tap asks the first level to download the brush.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"

class BrushDownloadTable;

class BrushDownloadCategoryTable : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  static std::shared_ptr<BrushDownloadCategoryTable> make(std::shared_ptr<BrushDownloadTable> downloadTable,
                                                          uint32_t sectionIndex, uint32_t categoryIndex);
  std::string className() const override { return "BrushDownloadCategoryTable"; }

  const std::shared_ptr<BrushDownloadTable>& downloadTable() const { return downloadTable_; }
  uint32_t sectionIndex() const { return sectionIndex_; }
  uint32_t categoryIndex() const { return categoryIndex_; }
  const std::shared_ptr<UITableView>& tableView() const { return table_; }

  void loadView() override;
  void viewDidLoad() override;

  long numberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  bool canEditRowAtIndexPath(UITableView&, NSIndexPath) override { return false; }
  CGFloat heightForRowAtIndexPath(UITableView&, NSIndexPath) override { return 44; }
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;

 private:
  std::shared_ptr<BrushDownloadTable> downloadTable_;
  uint32_t sectionIndex_ = 0;
  uint32_t categoryIndex_ = 0;
  std::shared_ptr<UITableView> table_;
};
