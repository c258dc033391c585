#pragma once
// The upload form's tag picker: one row per tag the form offers, a check
// on each tag the user chose. The chosen tags live in the upload sheet's
// set, which the picker only borrows.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"

class IMUploadTags : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  using TagSet = std::set<std::string>;
  static std::shared_ptr<IMUploadTags> make() { return std::make_shared<IMUploadTags>(); }
  std::string className() const override { return "IMUploadTags"; }

  const std::vector<std::string>& tags() const { return tags_; }
  // Reloads the table.
  void setTags(std::vector<std::string> tags);
  std::shared_ptr<TagSet> tagSet() const { return tagSet_.lock(); }
  void setTagSet(const std::shared_ptr<TagSet>& set) { tagSet_ = set; }
  const std::shared_ptr<UITableView>& tableView() const { return table_; }

  void loadView() override;
  void viewDidLoad() override;
  long numberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  std::string titleForHeaderInSection(UITableView&, long section) override;
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;

 private:
  std::vector<std::string> tags_;
  std::weak_ptr<TagSet> tagSet_;
  std::shared_ptr<UITableView> table_;
};
