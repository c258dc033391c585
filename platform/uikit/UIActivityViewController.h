#pragma once
// The share sheet: it keeps the items and activities the application gave
// it and, since nobody taps here, is answered by the test (or by a scripted
// tap on its rows): `performActivity(type)` resolves the items for that
// activity, runs a custom activity (can-perform, prepare, perform or its
// controller), dismisses the sheet and reports to the completion handler;
// `cancel` reports no activity. It presents as a popover on a pad.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/uikit/UIActivity.h"
#include "platform/uikit/UIViewController.h"

class UIActivityViewController : public UIViewController {
 public:
  using CompletionWithItemsHandler = std::function<void(const std::string& activityType, bool completed,
                                                        const std::vector<NSAny>& returnedItems,
                                                        const std::shared_ptr<NSError>& error)>;

  UIActivityViewController(std::vector<UIActivityItem> items, std::vector<std::shared_ptr<UIActivity>> activities);
  static std::shared_ptr<UIActivityViewController> make(std::vector<UIActivityItem> items,
                                                        std::vector<std::shared_ptr<UIActivity>> activities = {}) {
    return std::make_shared<UIActivityViewController>(std::move(items), std::move(activities));
  }
  std::string className() const override { return "UIActivityViewController"; }

  const std::vector<UIActivityItem>& activityItems() const { return items_; }
  const std::vector<std::shared_ptr<UIActivity>>& applicationActivities() const { return activities_; }
  const std::vector<std::string>& excludedActivityTypes() const { return excluded_; }
  void setExcludedActivityTypes(std::vector<std::string> types) { excluded_ = std::move(types); }
  void setCompletionWithItemsHandler(CompletionWithItemsHandler h) { completion_ = std::move(h); }

  // The placeholders (what the sheet shows before anything is chosen).
  std::vector<NSAny> placeholderItems();
  // The items as `type` receives them.
  std::vector<NSAny> itemsForActivityType(const std::string& type);
  // The first non-empty answer of the sources.
  std::string subjectForActivityType(const std::string& type);
  std::string dataTypeIdentifierForActivityType(const std::string& type);
  std::shared_ptr<UIImage> thumbnailForActivityType(const std::string& type, CGSize size);
  // The built-in types not excluded, then the custom activities that can
  // perform with the placeholders.
  std::vector<std::string> availableActivityTypes();

  // Chooses `type`: a built-in activity reports `completed`; a custom one
  // reports what it tells `activityDidFinish`. False when not available.
  bool performActivity(const std::string& type, bool completed = true);
  // Closes the sheet without an activity.
  void cancel();
  // The activity chosen last (empty before one is).
  const std::string& chosenActivityType() const { return chosen_; }
  // Items handed to the last chosen activity.
  const std::vector<NSAny>& performedItems() const { return performed_; }

  void loadView() override;
  // A sheet closed some other way (a tap outside) reports no activity.
  void viewDidDisappear(bool animated) override;

 private:
  std::shared_ptr<UIActivity> customActivity(const std::string& type) const;
  void finish(const std::string& type, bool completed);

  std::vector<UIActivityItem> items_;
  std::vector<std::shared_ptr<UIActivity>> activities_;
  std::vector<std::string> excluded_;
  CompletionWithItemsHandler completion_;
  std::string chosen_;
  std::vector<NSAny> performed_;
  bool finished_ = false;
};
