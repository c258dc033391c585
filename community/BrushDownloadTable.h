#pragma once
// The "Add Brush" screen's first level: two rows that create a brush (from
// a photo, from the selection) and the community's shared brushes grouped
// by section, one row per category. The list is fetched once per
// controller; a reply reaches it only while it lives. Brush downloads are
// not kept: several may run, each ends in its own delegate call.
#include <cstdint>
#include <memory>
#include <string>

#include "community/BrushDownload.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"
#include "toolsettings/BrushDownloadScreen.h"

class BrushDownloadTable : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "Cell";
  static constexpr CGSize kContentSize{320, 546};

  static std::shared_ptr<BrushDownloadTable> make() { return std::make_shared<BrushDownloadTable>(); }
  // Makes this screen the one the tool panels open (BrushDownloadScreen).
  static void install();
  std::string className() const override { return "BrushDownloadTable"; }

  long mode() const { return mode_; }
  void setMode(long mode) { mode_ = mode; }
  void setDelegate(const std::weak_ptr<BrushDownloadTableDelegate>& delegate) { delegate_ = delegate; }
  std::shared_ptr<BrushDownloadTableDelegate> delegate() const { return delegate_.lock(); }
  const std::string& downloadStatus() const { return downloadStatus_; }
  const BrushDownload::Groups& groups() const { return groups_; }
  const std::shared_ptr<UITableView>& tableView() const { return table_; }

  // The brushes of a section's category, by indices (empty when either is missing).
  const std::vector<std::shared_ptr<BrushDownload>>& brushesOf(uint32_t sectionIndex, uint32_t categoryIndex) const;
  // The category name at the indices ("" when missing).
  std::string categoryName(uint32_t sectionIndex, uint32_t categoryIndex) const;

  // The two outcomes of the list request.
  void brushListDownloaded(const NSAny& reply);
  void brushListDownloadError();
  // A tap in the second level: downloads the brush, shows the row's bar.
  void downloadBrush(uint32_t row, uint32_t categoryIndex, uint32_t sectionIndex, UITableView& table);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  long numberOfSectionsInTableView(UITableView&) override;
  long numberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  std::string titleForHeaderInSection(UITableView&, long section) override;
  bool canEditRowAtIndexPath(UITableView&, NSIndexPath) override { return false; }
  CGFloat heightForRowAtIndexPath(UITableView&, NSIndexPath) override { return 44; }
  std::shared_ptr<UIView> viewForHeaderInSection(UITableView& table, long section) override;
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;

 private:
  void requestList();

  std::shared_ptr<UITableView> table_;
  BrushDownload::Groups groups_;
  std::string downloadStatus_;
  long mode_ = 0;
  bool listed_ = false;
  std::weak_ptr<BrushDownloadTableDelegate> delegate_;
};
