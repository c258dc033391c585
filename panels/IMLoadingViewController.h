#pragma once
// The placeholder first screen while the application starts: "Loading...",
// replaced by the progress texts the data migration posts.
#include <memory>

#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIViewController.h"
#include "util/migration_notification.h"

class UILabel;

class IMLoadingViewController : public UIViewController {
 public:
  IMLoadingViewController();
  ~IMLoadingViewController() override;
  std::string className() const override { return "IMLoadingViewController"; }
  const std::shared_ptr<UILabel>& label() const { return label_; }
  void viewDidLoad() override;
  void onNotification(const NSNotification& note);

 private:
  void place();
  std::shared_ptr<UILabel> label_;
  NSNotificationObserverToken token_;
};
