#pragma once
// The TV's feed chooser, and the feed table as its class operations: the
// fourteen feeds' titles, the community address of each page of a feed,
// and the parser that turns a community web address into a feed and its
// key (IMTVFeedsTable.cpp). Feeds 3, 7 and 8 have addresses of their own
// that the data source builds (they need the user). The chooser's choice
// reaches the TV only through the feed-changed block (IMTVFeedsChooser.cpp).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"

class IMNavigationAnimator;

class IMTVFeedsTable : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  static constexpr int64_t kFeedCount = 14;

  // The feed's title; none for feeds 12 and 13 (a page reply brings it)
  // and for indexes outside the table.
  static std::optional<std::string> titleForFeed(int64_t feed);
  // The title of the feed's row in the chooser; none where titleForFeed has none.
  static std::optional<std::string> rowTitleForFeed(int64_t feed);
  // The query suffix of the feed ("&filter=7"); none outside the table.
  static std::optional<std::string> urlSuffixForFeed(int64_t feed);
  // The address of page `page` of the feed with its key (feeds 9 to 13).
  static std::string urlForFeed(int64_t feed, int32_t page, const std::string& key);
  // True when `address` names a feed; `feed` and `key` are written only
  // then (`key` is emptied for the feeds without one).
  static bool parseUrl(const std::string& address, int64_t& feed, std::optional<std::string>& key);

  static std::shared_ptr<IMTVFeedsTable> make() { return std::make_shared<IMTVFeedsTable>(); }
  std::string className() const override { return "IMTVFeedsTable"; }

  int64_t feed() const { return feed_; }
  void setFeed(int64_t feed) { feed_ = feed; }
  const NSAny& key() const { return key_; }
  void setKey(const NSAny& key) { key_ = key; }
  bool userHasFriends() const { return userHasFriends_; }
  void setUserHasFriends(bool has) { userHasFriends_ = has; }
  bool userHasSketches() const { return userHasSketches_; }
  void setUserHasSketches(bool has) { userHasSketches_ = has; }
  void setFeedChangedBlock(std::function<void()> block) { feedChangedBlock_ = std::move(block); }
  const std::shared_ptr<UITableView>& tableView() const { return table_; }
  // 612 points, less 44 without the friends row and 110 without the own sketches.
  float heightForPopover() const;
  // The feed of a row, -1 outside the table.
  int64_t feedAt(NSIndexPath indexPath) const;

  void loadView() override;
  void viewDidLoad() override;
  long numberOfSectionsInTableView(UITableView&) override { return userHasSketches_ ? 4 : 3; }
  long numberOfRowsInSection(UITableView&, long section) override;
  std::string titleForHeaderInSection(UITableView&, long section) override;
  std::shared_ptr<UIView> viewForHeaderInSection(UITableView& table, long section) override;
  CGFloat heightForHeaderInSection(UITableView&, long) override;
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  bool canEditRowAtIndexPath(UITableView&, NSIndexPath) override { return false; }
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;

 private:
  void openEvents(int64_t feed);

  std::function<void()> feedChangedBlock_;
  std::shared_ptr<IMNavigationAnimator> animator_;
  bool userHasFriends_ = false;
  bool userHasSketches_ = false;
  int64_t feed_ = 0;
  NSAny key_;
  std::shared_ptr<UITableView> table_;
};
