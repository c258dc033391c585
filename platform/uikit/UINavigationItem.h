#pragma once
// What a navigation bar shows for one controller: title or title view,
// left and right bar button items, the back item and prompt. The bar that
// shows an item is told of each change, so that it shows the new values.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIBarButtonItem.h"

class UIView;

enum UINavigationItemLargeTitleDisplayMode {
  UINavigationItemLargeTitleDisplayModeAutomatic,
  UINavigationItemLargeTitleDisplayModeAlways,
  UINavigationItemLargeTitleDisplayModeNever,
};

class UINavigationItem {
 public:
  const std::string& title() const { return title_; }
  void setTitle(std::string t) {
    title_ = std::move(t);
    changed();
  }
  UINavigationItemLargeTitleDisplayMode largeTitleDisplayMode() const { return largeTitleMode_; }
  void setLargeTitleDisplayMode(UINavigationItemLargeTitleDisplayMode m) { largeTitleMode_ = m; }
  const std::shared_ptr<UIView>& titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<UIView> v) {
    titleView_ = std::move(v);
    changed();
  }
  const std::vector<std::shared_ptr<UIBarButtonItem>>& leftBarButtonItems() const { return left_; }
  const std::vector<std::shared_ptr<UIBarButtonItem>>& rightBarButtonItems() const { return right_; }
  std::shared_ptr<UIBarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
  std::shared_ptr<UIBarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
  void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> i) {
    left_ = listOf(std::move(i));
    changed();
  }
  void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> i) {
    right_ = listOf(std::move(i));
    changed();
  }
  void setLeftBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items) {
    left_ = std::move(items);
    changed();
  }
  void setRightBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items) {
    right_ = std::move(items);
    changed();
  }
  const std::shared_ptr<UIBarButtonItem>& backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> i) { back_ = std::move(i); }
  bool hidesBackButton() const { return hidesBack_; }
  void setHidesBackButton(bool h) { hidesBack_ = h; }
  const std::string& prompt() const { return prompt_; }
  void setPrompt(std::string p) { prompt_ = std::move(p); }

 // Set by the bar showing this item.
  void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

 private:
  void changed() const {
    if (changeHandler_) changeHandler_();
  }
  static std::vector<std::shared_ptr<UIBarButtonItem>> listOf(std::shared_ptr<UIBarButtonItem> i) {
    if (!i) return {};
    return {std::move(i)};
  }
  std::string title_;
  std::shared_ptr<UIView> titleView_;
  UINavigationItemLargeTitleDisplayMode largeTitleMode_ = UINavigationItemLargeTitleDisplayModeAutomatic;
  std::vector<std::shared_ptr<UIBarButtonItem>> left_, right_;
  std::shared_ptr<UIBarButtonItem> back_;
  bool hidesBack_ = false;
  std::string prompt_;
  std::function<void()> changeHandler_;
};
