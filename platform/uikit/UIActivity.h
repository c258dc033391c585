#pragma once
// Share-sheet pieces: item sources that answer per activity (the item,
// subject, data type and thumbnail), item providers built on them, and
// the application's own activities.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIGeometry.h"

class UIImage;
class UIViewController;
class UIActivityViewController;

// Built-in activity types the sheet offers.
inline constexpr const char* UIActivityTypePostToFacebook = "com.apple.UIKit.activity.PostToFacebook";
inline constexpr const char* UIActivityTypeMessage = "com.apple.UIKit.activity.Message";
inline constexpr const char* UIActivityTypeMail = "com.apple.UIKit.activity.Mail";
inline constexpr const char* UIActivityTypePrint = "com.apple.UIKit.activity.Print";
inline constexpr const char* UIActivityTypeCopyToPasteboard = "com.apple.UIKit.activity.CopyToPasteboard";
inline constexpr const char* UIActivityTypeSaveToCameraRoll = "com.apple.UIKit.activity.SaveToCameraRoll";
inline constexpr const char* UIActivityTypeAirDrop = "com.apple.UIKit.activity.AirDrop";
inline constexpr const char* UIActivityTypeOpenInIBooks = "com.apple.UIKit.activity.OpenInIBooks";

class UIActivityItemSource {
 public:
  virtual ~UIActivityItemSource() = default;
  virtual NSAny activityViewControllerPlaceholderItem(UIActivityViewController&) = 0;
  virtual NSAny activityViewControllerItemForActivityType(UIActivityViewController&, const std::string& type) = 0;
  virtual std::string subjectForActivityType(UIActivityViewController&, const std::string&) { return ""; }
  virtual std::string dataTypeIdentifierForActivityType(UIActivityViewController&, const std::string&) { return ""; }
  virtual std::shared_ptr<UIImage> thumbnailImageForActivityType(UIActivityViewController&, const std::string&,
                                                                 CGSize) {
    return nullptr;
  }
};

// An item made when an activity asks for it: subclasses override `item()`,
// reading `activityType()` to know for what.
class UIActivityItemProvider : public UIActivityItemSource {
 public:
  explicit UIActivityItemProvider(NSAny placeholder) : placeholder_(std::move(placeholder)) {}
  const NSAny& placeholderItem() const { return placeholder_; }
  const std::string& activityType() const { return activityType_; }
  virtual NSAny item() { return placeholder_; }

  NSAny activityViewControllerPlaceholderItem(UIActivityViewController&) override { return placeholder_; }
  NSAny activityViewControllerItemForActivityType(UIActivityViewController&, const std::string& type) override {
    activityType_ = type;
    return item();
  }

 private:
  NSAny placeholder_;
  std::string activityType_;
};

// One entry of a share sheet's items: a plain value or a source.
struct UIActivityItem {
  UIActivityItem(NSAny v) : value(std::move(v)) {}
  template <class T>
    requires std::is_base_of_v<UIActivityItemSource, T>
  UIActivityItem(std::shared_ptr<T> s) : source(std::move(s)) {}
  NSAny value;
  std::shared_ptr<UIActivityItemSource> source;
};

enum UIActivityCategory { UIActivityCategoryAction, UIActivityCategoryShare };

// An activity of the application's own, shown in the sheet when it can
// perform with the items. It ends by calling `activityDidFinish`.
class UIActivity : public std::enable_shared_from_this<UIActivity> {
 public:
  virtual ~UIActivity() = default;
  virtual std::string activityType() const = 0;
  virtual std::string activityTitle() const = 0;
  virtual std::shared_ptr<UIImage> activityImage() const { return nullptr; }
  virtual UIActivityCategory activityCategory() const { return UIActivityCategoryAction; }
  virtual bool canPerformWithActivityItems(const std::vector<NSAny>&) { return true; }
  virtual void prepareWithActivityItems(const std::vector<NSAny>&) {}
  // A controller to present instead of `performActivity` (none by default).
  virtual std::shared_ptr<UIViewController> activityViewController() { return nullptr; }
  virtual void performActivity() { activityDidFinish(false); }
  // Tells the sheet the activity is over (only the first call counts).
  void activityDidFinish(bool completed);

 private:
  friend class UIActivityViewController;
  std::function<void(bool)> finish_;
};
