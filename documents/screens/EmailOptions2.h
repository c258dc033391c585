#pragma once
// The five-row file type chooser for sharing a drawing: ".jpg", ".png",
// ".png (transparent)", ".psd", ".inkmoor". It opens on the row stored in
// "eMailFileType"; sending stores the selected row and reports it (the row
// is the format number) with transparency only for the transparent PNG.
#include <memory>
#include <string>

#include "documents/screens/EmailOptions.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"

class EmailOptions2 : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  static constexpr CGFloat kWidth = 320;
  static constexpr CGFloat kHeight = 334;
  static constexpr long kRows = 5;
  std::string className() const override { return "EmailOptions2"; }

  std::shared_ptr<EmailOptionsDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<EmailOptionsDelegate>& d) { delegate_ = d; }
  const std::shared_ptr<UIButton>& emailButton() const { return emailButton_; }
  const std::shared_ptr<UITableView>& table() const { return table_; }
  const std::shared_ptr<UIView>& tableBackground() const { return tableBackground_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void sendTapped();

  long numberOfRowsInSection(UITableView&, long) override { return kRows; }
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  bool canEditRowAtIndexPath(UITableView&, NSIndexPath) override { return false; }

 private:
  std::weak_ptr<EmailOptionsDelegate> delegate_;
  std::shared_ptr<UIButton> emailButton_;
  std::shared_ptr<UITableView> table_;
  std::shared_ptr<UIView> tableBackground_;
};
