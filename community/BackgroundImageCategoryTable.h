/*
 * Keeps no template data of its own: make fixes a section and a category index, and the table
 * callbacks turn these into a category name and read the rows from BackgroundImageTable. loadView
 * creates the table and viewDidLoad then attaches this controller as its data source and delegate.
 * Once the first level is gone, there are no rows and a tap does nothing.
 */
#pragma once
// The "Load image" browser's second level: the templates of one category
// of one section, each with its thumbnail and download count. A tap asks
// the first level to download the template.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"

class BackgroundImageTable;

class BackgroundImageCategoryTable : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  static std::shared_ptr<BackgroundImageCategoryTable> make(const std::shared_ptr<BackgroundImageTable>& backgroundTable,
                                                            uint32_t sectionIndex, uint32_t categoryIndex);
  std::string className() const override { return "BackgroundImageCategoryTable"; }

  // Null once the first level is destroyed, so test the result before use.
  std::shared_ptr<BackgroundImageTable> backgroundTable() const { return backgroundTable_.lock(); }
  uint32_t sectionIndex() const { return sectionIndex_; }
  uint32_t categoryIndex() const { return categoryIndex_; }
  const std::shared_ptr<UITableView>& tableView() const { return table_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  long numberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  bool canEditRowAtIndexPath(UITableView&, NSIndexPath) override { return false; }
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;

 private:
  std::string category() const;

  // Weak, so this level does not keep the first one alive.
  std::weak_ptr<BackgroundImageTable> backgroundTable_;
  uint32_t sectionIndex_ = 0;
  uint32_t categoryIndex_ = 0;
  std::shared_ptr<UITableView> table_;
};
