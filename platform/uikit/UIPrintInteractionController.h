#pragma once
// The print panel, answered by the test: presenting records the job (its
// print info, item and where the panel was anchored); `finishPrinting`
// closes it and reports to the completion as the test says.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_error.h"
#include "platform/uikit/UIGeometry.h"

class UIView;
class UIBarButtonItem;

enum UIPrintInfoOutputType {
  UIPrintInfoOutputGeneral,
  UIPrintInfoOutputPhoto,
  UIPrintInfoOutputGrayscale,
  UIPrintInfoOutputPhotoGrayscale,
};

class UIPrintInfo {
 public:
  static std::shared_ptr<UIPrintInfo> printInfo() { return std::make_shared<UIPrintInfo>(); }
  const std::string& jobName() const { return jobName_; }
  void setJobName(std::string n) { jobName_ = std::move(n); }
  UIPrintInfoOutputType outputType() const { return outputType_; }
  void setOutputType(UIPrintInfoOutputType t) { outputType_ = t; }

 private:
  std::string jobName_;
  UIPrintInfoOutputType outputType_ = UIPrintInfoOutputGeneral;
};

class UIPrintInteractionController {
 public:
  using Completion = std::function<void(UIPrintInteractionController&, bool completed, const NSErrorPtr& error)>;
  enum class Anchor { none, barButtonItem, rect };

  static std::shared_ptr<UIPrintInteractionController> sharedPrintController();
  static bool isPrintingAvailable() { return available_; }
  // For tests: whether the platform can print at all.
  static void setPrintingAvailable(bool a) { available_ = a; }

  const std::shared_ptr<UIPrintInfo>& printInfo() const { return info_; }
  void setPrintInfo(std::shared_ptr<UIPrintInfo> i) { info_ = std::move(i); }
  const NSAny& printingItem() const { return item_; }
  void setPrintingItem(NSAny item) { item_ = std::move(item); }

  // Each returns false (and presents nothing) when printing is unavailable,
  // the panel is already up, or there is nothing to print.
  bool presentAnimated(bool animated, Completion completion);
  bool presentFromBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item, bool animated, Completion completion);
  bool presentFromRect(CGRect rect, const std::shared_ptr<UIView>& view, bool animated, Completion completion);
  // Closes the panel without printing.
  void dismissAnimated(bool animated);

  bool isPresented() const { return presented_; }
  Anchor anchor() const { return anchor_; }
  CGRect anchorRect() const { return anchorRect_; }
  int presentationCount() const { return presentations_; }
  // Ends the job as the user would (printed or not, or an error).
  void finishPrinting(bool completed, NSErrorPtr error = nullptr);

 private:
  bool present(Anchor anchor, CGRect rect, Completion completion);

  static inline bool available_ = true;
  std::shared_ptr<UIPrintInfo> info_;
  NSAny item_;
  bool presented_ = false;
  Anchor anchor_ = Anchor::none;
  CGRect anchorRect_ = CGRectZero;
  int presentations_ = 0;
  Completion completion_;
};
