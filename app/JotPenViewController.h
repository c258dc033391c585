#pragma once
// The Jot stylus settings table: switches for "jot_precision" and
// "jot_pressure" (a missing value counts as on) and a row opening the
// stylus maker's support page in the community browser. No screen opens it.
//
//   parent->presentViewController(JotPenViewController::make(), true);
#include <memory>
#include <string>

#include "platform/uikit/UITableViewController.h"

class UISwitch;

class JotPenViewController : public UITableViewController {
 public:
  static std::shared_ptr<JotPenViewController> make() { return std::make_shared<JotPenViewController>(); }
  std::string className() const override { return "JotPenViewController"; }

  // The page the support row opens (a community page name or an address;
  // the community help page until set).
  static const std::string& supportPage();
  static void setSupportPage(std::string page);

  UIInterfaceOrientationMask supportedInterfaceOrientations() const override {
    return UIInterfaceOrientationMaskPortrait;
  }
  long numberOfRowsInSection(UITableView&, long) override { return 3; }
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) override;
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath ip) override;

 private:
  std::shared_ptr<UISwitch> settingSwitch(const std::string& key);
};
