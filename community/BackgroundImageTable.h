#pragma once
// The "Load image" browser's first level: the photo library, then the
// community's template sections with one row per category (or the list's
// status while there are none). The list is fetched once per controller;
// one template downloads at a time, a new tap cancelling the one running,
// and only the latest download reaches the delegate.
#include <cstdint>
#include <memory>
#include <string>

#include "community/Background.h"
#include "platform/net/NSURLSessionTask.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"

class UIImage;
class UIProgressView;

class BackgroundImageTableDelegate {
 public:
  virtual ~BackgroundImageTableDelegate() = default;
  // "Photo library": the delegate picks the photo itself.
  virtual void backgroundImageSelectPhoto() = 0;
  // A template was downloaded and decoded; `uuid` is its text or nil.
  virtual void backgroundImageSelected(const std::shared_ptr<UIImage>& image, uint64_t templateId, bool tiled,
                                       const NSAny& uuid) = 0;
};

class BackgroundImageTable : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "Cell";
  static constexpr CGSize kContentSize{340, 502};

  static std::shared_ptr<BackgroundImageTable> make() { return std::make_shared<BackgroundImageTable>(); }
  ~BackgroundImageTable() override;
  std::string className() const override { return "BackgroundImageTable"; }

  void setDelegate(const std::weak_ptr<BackgroundImageTableDelegate>& delegate) { delegate_ = delegate; }
  std::shared_ptr<BackgroundImageTableDelegate> delegate() const { return delegate_.lock(); }
  // The sections kept from the reply (each with a "categories" array), or nil.
  const NSAny& sections() const { return sections_; }
  const Background::Grouping& backgrounds() const { return backgrounds_; }
  const std::string& downloadStatus() const { return downloadStatus_; }
  const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask() const { return downloadTask_; }
  const std::shared_ptr<UITableView>& tableView() const { return table_; }

  // The category name of a section's row ("" when missing).
  std::string categoryName(uint32_t sectionIndex, uint32_t categoryIndex) const;
  // The templates of a category (empty when it has none).
  const std::vector<std::shared_ptr<Background>>& backgroundsOf(const std::string& category) const;

  // The two steps of receiving the list: the reply (or nil), then the
  // sections and grouping (nil sections: the list failed).
  void backgroundListDownloaded(const NSAny& reply);
  void onBackgroundListDownloaded(const NSAny& sections, Background::Grouping backgrounds);
  // A tap in the second level.
  void downloadBackground(uint32_t row, const std::string& category, UITableView& table);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  long numberOfSectionsInTableView(UITableView&) override;
  long numberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  std::string titleForHeaderInSection(UITableView&, long section) override;
  bool canEditRowAtIndexPath(UITableView&, NSIndexPath) override { return false; }
  CGFloat heightForHeaderInSection(UITableView&, long section) override;
  std::shared_ptr<UIView> viewForHeaderInSection(UITableView& table, long section) override;
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;

 private:
  void requestList();
  void downloadFinished(const NSAny& path, const std::shared_ptr<Background>& background);

  std::shared_ptr<UITableView> table_;
  NSAny sections_;
  Background::Grouping backgrounds_;
  std::string downloadStatus_;
  std::shared_ptr<NSURLSessionDownloadTask> downloadTask_;
  std::weak_ptr<UIProgressView> downloadProgressView_;
  uint64_t downloadGeneration_ = 0;
  std::weak_ptr<BackgroundImageTableDelegate> delegate_;
};
