#pragma once
// Items of navigation bars and toolbars: a title, an image, a system item
// or a custom view, with an action. The bar that shows an item makes a
// button for it and remembers it as the item's view (popovers anchor there).
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UIGeometry.h"

class UIView;
class UIImage;
class UIColor;

enum UIBarButtonItemStyle { UIBarButtonItemStylePlain, UIBarButtonItemStyleDone };

enum UIBarButtonSystemItem {
  UIBarButtonSystemItemDone,
  UIBarButtonSystemItemCancel,
  UIBarButtonSystemItemEdit,
  UIBarButtonSystemItemSave,
  UIBarButtonSystemItemAdd,
  UIBarButtonSystemItemFlexibleSpace,
  UIBarButtonSystemItemFixedSpace,
  UIBarButtonSystemItemAction,
  UIBarButtonSystemItemTrash,
  UIBarButtonSystemItemRefresh,
};

class UIBarButtonItem : public std::enable_shared_from_this<UIBarButtonItem> {
 public:
  using Action = std::function<void(UIBarButtonItem& sender)>;
  UIBarButtonItem() = default;
  virtual ~UIBarButtonItem() = default;

  static std::shared_ptr<UIBarButtonItem> itemWithTitle(const std::string& title, UIBarButtonItemStyle style,
                                                        Action action);
  static std::shared_ptr<UIBarButtonItem> itemWithImage(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style,
                                                        Action action);
  static std::shared_ptr<UIBarButtonItem> itemWithBarButtonSystemItem(UIBarButtonSystemItem item, Action action);
  static std::shared_ptr<UIBarButtonItem> itemWithCustomView(std::shared_ptr<UIView> view);

  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  const std::shared_ptr<UIImage>& image() const { return image_; }
  // Also shown at once by the button a bar made for the item.
  void setImage(std::shared_ptr<UIImage> i);
  UIBarButtonItemStyle style() const { return style_; }
  void setStyle(UIBarButtonItemStyle s) { style_ = s; }
  // -1 when the item is not a system item.
  int systemItem() const { return systemItem_; }
  bool isSpace() const;
  const std::shared_ptr<UIView>& customView() const { return customView_; }
  void setCustomView(std::shared_ptr<UIView> v) { customView_ = std::move(v); }
  bool isEnabled() const { return enabled_; }
  // Also passed at once to the button a bar made for the item.
  void setEnabled(bool e);
  const std::shared_ptr<UIColor>& tintColor() const { return tint_; }
  void setTintColor(std::shared_ptr<UIColor> c) { tint_ = std::move(c); }
  CGFloat width() const { return width_; }
  void setWidth(CGFloat w) { width_ = w; }
  long tag() const { return tag_; }
  void setTag(long t) { tag_ = t; }
  void setAction(Action a) { action_ = std::move(a); }

  // Runs the action (what a tap on the item's button does); nothing when disabled.
  void performAction();

  // Makes the view a bar shows for the item: its custom view, or a button
  // titled (or with the image) in `tint` that runs the action on a tap.
  // The item remembers it as its view.
  std::shared_ptr<UIView> makeBarView(const std::shared_ptr<UIColor>& tint, CGFloat height);

  // The view a bar shows for this item (its custom view, or the button the
  // bar made), while it is on screen.
  std::shared_ptr<UIView> view() const;
  void setView(const std::shared_ptr<UIView>& v) { view_ = v; }

 private:
  std::string title_;
  std::shared_ptr<UIImage> image_;
  UIBarButtonItemStyle style_ = UIBarButtonItemStylePlain;
  int systemItem_ = -1;
  std::shared_ptr<UIView> customView_;
  bool enabled_ = true;
  std::shared_ptr<UIColor> tint_;
  CGFloat width_ = 0;
  long tag_ = 0;
  Action action_;
  std::weak_ptr<UIView> view_;
};
