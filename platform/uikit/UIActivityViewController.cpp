#include "platform/uikit/UIActivityViewController.h"

#include <algorithm>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIScreen.h"

namespace {
const char* const kBuiltInTypes[] = {UIActivityTypeAirDrop, UIActivityTypeMessage, UIActivityTypeMail,
                                     UIActivityTypeCopyToPasteboard, UIActivityTypeSaveToCameraRoll,
                                     UIActivityTypePrint};
constexpr CGFloat kRowHeight = 44;
}  // namespace

UIActivityViewController::UIActivityViewController(std::vector<UIActivityItem> items,
                                                   std::vector<std::shared_ptr<UIActivity>> activities)
    : items_(std::move(items)), activities_(std::move(activities)) {
  setModalPresentationStyle(UIModalPresentationPopover);
}

std::vector<NSAny> UIActivityViewController::placeholderItems() {
  std::vector<NSAny> out;
  for (auto& item : items_)
    out.push_back(item.source ? item.source->activityViewControllerPlaceholderItem(*this) : item.value);
  return out;
}

std::vector<NSAny> UIActivityViewController::itemsForActivityType(const std::string& type) {
  std::vector<NSAny> out;
  for (auto& item : items_) {
    NSAny v = item.source ? item.source->activityViewControllerItemForActivityType(*this, type) : item.value;
    if (!v.isNil()) out.push_back(v);
  }
  return out;
}

std::string UIActivityViewController::subjectForActivityType(const std::string& type) {
  for (auto& item : items_)
    if (item.source)
      if (auto s = item.source->subjectForActivityType(*this, type); !s.empty()) return s;
  return "";
}

std::string UIActivityViewController::dataTypeIdentifierForActivityType(const std::string& type) {
  for (auto& item : items_)
    if (item.source)
      if (auto s = item.source->dataTypeIdentifierForActivityType(*this, type); !s.empty()) return s;
  return "";
}

std::shared_ptr<UIImage> UIActivityViewController::thumbnailForActivityType(const std::string& type, CGSize size) {
  for (auto& item : items_)
    if (item.source)
      if (auto image = item.source->thumbnailImageForActivityType(*this, type, size)) return image;
  return nullptr;
}

std::shared_ptr<UIActivity> UIActivityViewController::customActivity(const std::string& type) const {
  for (auto& a : activities_)
    if (a->activityType() == type) return a;
  return nullptr;
}

std::vector<std::string> UIActivityViewController::availableActivityTypes() {
  std::vector<std::string> out;
  for (auto* t : kBuiltInTypes)
    if (std::find(excluded_.begin(), excluded_.end(), t) == excluded_.end()) out.push_back(t);
  auto placeholders = placeholderItems();
  for (auto& a : activities_)
    if (a->canPerformWithActivityItems(placeholders)) out.push_back(a->activityType());
  return out;
}

bool UIActivityViewController::performActivity(const std::string& type, bool completed) {
  auto types = availableActivityTypes();
  if (finished_ || std::find(types.begin(), types.end(), type) == types.end()) return false;
  chosen_ = type;
  performed_ = itemsForActivityType(type);
  auto activity = customActivity(type);
  if (!activity) {
    finish(type, completed);
    return true;
  }
  std::weak_ptr<UIActivityViewController> weak = std::static_pointer_cast<UIActivityViewController>(shared_from_this());
  activity->finish_ = [weak, type](bool done) {
    if (auto self = weak.lock()) self->finish(type, done);
  };
  activity->prepareWithActivityItems(performed_);
  if (auto vc = activity->activityViewController()) {
    // The sheet gives way to the activity's own controller.
    dismissViewControllerAnimated(false, [weak, vc] {
      auto self = weak.lock();
      auto presenter = self ? self->presentingViewController() : nullptr;
      if (presenter) presenter->presentViewController(vc, true);
    });
    return true;
  }
  activity->performActivity();
  return true;
}

void UIActivityViewController::cancel() {
  if (finished_) return;
  finish("", false);
}

void UIActivityViewController::finish(const std::string& type, bool completed) {
  if (finished_) return;
  finished_ = true;
  auto self = std::static_pointer_cast<UIActivityViewController>(shared_from_this());
  auto report = [self, type, completed] {
    if (self->completion_) self->completion_(type, completed, {}, nullptr);
  };
  if (presentingViewController() && !isBeingDismissed()) dismissViewControllerAnimated(true, report);
  else report();
}

void UIActivityViewController::loadView() {
  auto types = availableActivityTypes();
  CGFloat w = 320, h = kRowHeight * static_cast<CGFloat>(types.size() + 1);
  auto v = UIView::make(CGRectMake(0, 0, w, h));
  v->setBackgroundColor(UIColor::colorWithWhite(0.95, 1));
  std::weak_ptr<UIActivityViewController> weak = std::static_pointer_cast<UIActivityViewController>(shared_from_this());
  CGFloat y = 0;
  for (auto& t : types) {
    auto custom = customActivity(t);
    auto b = UIButton::buttonWithType(UIButtonTypeSystem);
    b->setTitle(custom ? custom->activityTitle() : t.substr(t.rfind('.') + 1), UIControlStateNormal);
    b->setFrame(CGRectMake(0, y, w, kRowHeight));
    b->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    b->addTarget(nullptr, [weak, t](UIControl&, const std::shared_ptr<UIEvent>&) {
      if (auto self = weak.lock()) self->performActivity(t);
    }, UIControlEventTouchUpInside);
    v->addSubview(b);
    y += kRowHeight;
  }
  auto cancelButton = UIButton::buttonWithType(UIButtonTypeSystem);
  cancelButton->setTitle("Cancel", UIControlStateNormal);
  cancelButton->setFrame(CGRectMake(0, y, w, kRowHeight));
  cancelButton->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  cancelButton->addTarget(nullptr, [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
    if (auto self = weak.lock()) self->cancel();
  }, UIControlEventTouchUpInside);
  v->addSubview(cancelButton);
  setPreferredContentSize({w, h});
  setView(v);
}

void UIActivityViewController::viewDidDisappear(bool) {
  if (finished_ || !chosen_.empty()) return;
  finished_ = true;
  if (completion_) completion_("", false, {}, nullptr);
}
