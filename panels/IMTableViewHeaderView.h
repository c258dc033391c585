#pragma once
// The themed table section header: an 18-point light system face in
// "$accent", re-applied only when someone else changed the label's font.
#include "platform/uikit/UITableView.h"

class UIFont;

class IMTableViewHeaderView : public UITableViewHeaderFooterView {
 public:
  using UITableViewHeaderFooterView::UITableViewHeaderFooterView;
  std::string className() const override { return "IMTableViewHeaderView"; }
  static std::string reuseIdentifier() { return "Header"; }
  static CGFloat height() { return 36; }
  // Registers the header class with `table` under "Header".
  static void registerWithTable(UITableView& table);
  // A header from the table's "Header" queue with the section's title.
  static std::shared_ptr<IMTableViewHeaderView> headerViewForTable(UITableView& table, long section);
  void layoutSubviews() override;

 private:
  std::shared_ptr<UIFont> font_;
};
