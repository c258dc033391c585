#pragma once
// Table cells that a swipe opens to show a row of buttons behind them:
// right buttons (the first at the cell's edge) for a right-to-left swipe,
// left buttons for the other way, on the swipe background colour. A
// button's callback answers whether the cell closes after it ran. The
// table hands its row swipes to the cell (UITableViewCell::handleSwipe).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UITableViewCell.h"

class UISwipeTableCell;

enum UISwipeDirection { UISwipeDirectionLeftToRight, UISwipeDirectionRightToLeft };
// How the buttons come into view (only the static reveal is drawn here).
enum UISwipeTransition { UISwipeTransitionBorder, UISwipeTransitionStatic, UISwipeTransitionDrag };

class UISwipeTableCellDelegate {
 public:
  virtual ~UISwipeTableCellDelegate() = default;
  virtual bool swipeTableCellCanSwipe(UISwipeTableCell& cell, UISwipeDirection direction) = 0;
};

// A button of the swipe row: its callback gets the cell and answers "close".
class UISwipeButton : public UIButton {
 public:
  using Callback = std::function<bool(UISwipeTableCell& cell)>;
  static constexpr CGFloat kMinimumWidth = 64;
  static std::shared_ptr<UISwipeButton> buttonWithTitle(const std::string& title, std::shared_ptr<UIImage> icon,
                                                        std::shared_ptr<UIColor> background, Callback callback);
  std::string className() const override { return "UISwipeButton"; }
  const Callback& callback() const { return callback_; }
  void setCallback(Callback c) { callback_ = std::move(c); }
  void layoutSubviews() override;

 private:
  Callback callback_;
};

class UISwipeTableCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  std::string className() const override { return "UISwipeTableCell"; }

  const std::vector<std::shared_ptr<UISwipeButton>>& rightButtons() const { return right_; }
  void setRightButtons(std::vector<std::shared_ptr<UISwipeButton>> buttons);
  const std::vector<std::shared_ptr<UISwipeButton>>& leftButtons() const { return left_; }
  void setLeftButtons(std::vector<std::shared_ptr<UISwipeButton>> buttons);
  const std::shared_ptr<UIColor>& swipeBackgroundColor() const { return swipeBackground_; }
  void setSwipeBackgroundColor(std::shared_ptr<UIColor> c) { swipeBackground_ = std::move(c); }
  UISwipeTransition rightTransition() const { return rightTransition_; }
  void setRightTransition(UISwipeTransition t) { rightTransition_ = t; }
  std::shared_ptr<UISwipeTableCellDelegate> swipeDelegate() const { return swipeDelegate_.lock(); }
  void setSwipeDelegate(const std::weak_ptr<UISwipeTableCellDelegate>& d) { swipeDelegate_ = d; }

  // Opens the buttons of that side (when the delegate allows it and there
  // are any); false when nothing opened.
  bool showSwipe(UISwipeDirection direction);
  void hideSwipe();
  bool isSwipeOpen() const { return swipeView_ != nullptr; }
  // The button row while open.
  const std::shared_ptr<UIView>& swipeView() const { return swipeView_; }
  // Runs the button's callback and closes the cell when it answers so.
  void tapSwipeButton(size_t index);

  bool handleSwipe(unsigned direction) override;
  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  std::vector<std::shared_ptr<UISwipeButton>> right_, left_;
  std::shared_ptr<UIColor> swipeBackground_;
  UISwipeTransition rightTransition_ = UISwipeTransitionBorder;
  std::weak_ptr<UISwipeTableCellDelegate> swipeDelegate_;
  std::shared_ptr<UIView> swipeView_;
  UISwipeDirection openSide_ = UISwipeDirectionRightToLeft;
};
