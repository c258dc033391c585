#include "platform/uikit/UIBarButtonItem.h"

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

namespace {
// The titles system items show.
const char* systemTitle(UIBarButtonSystemItem item) {
  switch (item) {
    case UIBarButtonSystemItemDone: return "Done";
    case UIBarButtonSystemItemCancel: return "Cancel";
    case UIBarButtonSystemItemEdit: return "Edit";
    case UIBarButtonSystemItemSave: return "Save";
    case UIBarButtonSystemItemAdd: return "+";
    case UIBarButtonSystemItemAction: return "Share";
    case UIBarButtonSystemItemTrash: return "Delete";
    case UIBarButtonSystemItemRefresh: return "Refresh";
    default: return "";
  }
}
}  // namespace

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithTitle(const std::string& title, UIBarButtonItemStyle style,
                                                                Action action) {
  auto item = std::make_shared<UIBarButtonItem>();
  item->title_ = title;
  item->style_ = style;
  item->action_ = std::move(action);
  return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithImage(std::shared_ptr<UIImage> image,
                                                                UIBarButtonItemStyle style, Action action) {
  auto item = std::make_shared<UIBarButtonItem>();
  item->image_ = std::move(image);
  item->style_ = style;
  item->action_ = std::move(action);
  return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItem system,
                                                                              Action action) {
  auto item = std::make_shared<UIBarButtonItem>();
  item->systemItem_ = system;
  item->title_ = systemTitle(system);
  item->style_ = system == UIBarButtonSystemItemDone ? UIBarButtonItemStyleDone : UIBarButtonItemStylePlain;
  item->action_ = std::move(action);
  return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithCustomView(std::shared_ptr<UIView> view) {
  auto item = std::make_shared<UIBarButtonItem>();
  item->customView_ = std::move(view);
  return item;
}

bool UIBarButtonItem::isSpace() const {
  return systemItem_ == UIBarButtonSystemItemFlexibleSpace || systemItem_ == UIBarButtonSystemItemFixedSpace;
}

void UIBarButtonItem::performAction() {
  if (!enabled_ || !action_) return;
  auto keep = shared_from_this();
  action_(*this);
}

std::shared_ptr<UIView> UIBarButtonItem::view() const {
  if (customView_) return customView_;
  return view_.lock();
}

void UIBarButtonItem::setImage(std::shared_ptr<UIImage> i) {
  image_ = std::move(i);
  if (customView_) return;
  if (auto button = std::dynamic_pointer_cast<UIButton>(view_.lock())) button->setImage(image_, UIControlStateNormal);
}

void UIBarButtonItem::setEnabled(bool e) {
  enabled_ = e;
  if (customView_) return;
  if (auto button = std::dynamic_pointer_cast<UIButton>(view_.lock())) button->setEnabled(e);
}

std::shared_ptr<UIView> UIBarButtonItem::makeBarView(const std::shared_ptr<UIColor>& tint, CGFloat height) {
  if (customView_) return customView_;
  auto button = UIButton::buttonWithType(UIButtonTypeSystem);
  if (image_) button->setImage(image_, UIControlStateNormal);
  else button->setTitle(title_, UIControlStateNormal);
  auto color = tint_ ? tint_ : tint;
  if (color) button->setTitleColor(color, UIControlStateNormal);
  button->titleLabel()->setFont(style_ == UIBarButtonItemStyleDone ? UIFont::boldSystemFontOfSize(17)
                                                                    : UIFont::systemFontOfSize(17));
  button->setEnabled(enabled_);
  button->sizeToFit();
  CGFloat w = width_ > 0 ? width_ : std::max<CGFloat>(button->bounds().size.width + 16, 44);
  button->setFrame(CGRectMake(0, 0, w, height));
  std::weak_ptr<UIBarButtonItem> weak = shared_from_this();
  button->addTarget(nullptr, [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
    if (auto item = weak.lock()) item->performAction();
  }, UIControlEventTouchUpInside);
  view_ = button;
  return button;
}
