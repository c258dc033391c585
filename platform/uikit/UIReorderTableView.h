#pragma once
// A table whose rows are reordered by a long press and drag: a press that
// begins near the left edge lifts the row (its delegate swaps in a blank
// placeholder), moves the placeholder as the finger travels and puts the
// object back where it ends; a press further right is reported as a menu
// press instead. The delegate owns the rows' objects throughout.
#include <memory>
#include <optional>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UITableView.h"

class UIReorderTableViewDelegate {
 public:
  virtual ~UIReorderTableViewDelegate() = default;
  // The row's object, which the delegate replaces by a placeholder.
  virtual NSAny saveObjectAndInsertBlankRowAtIndexPath(UITableView&, NSIndexPath) = 0;
  // The placeholder travels from one row to the next.
  virtual void moveRowAtIndexPathToIndexPath(UITableView&, NSIndexPath from, NSIndexPath to) = 0;
  // The lifted object goes back at the placeholder's final row.
  virtual void finishReorderingWithObject(UITableView&, const NSAny& object, NSIndexPath) = 0;
  // A long press that is not a drag, when it begins.
  virtual void longPressAtIndexPath(UITableView&, NSIndexPath) {}
};

class UIReorderTableView : public UITableView {
 public:
  // Presses beginning this close to the left edge drag.
  static constexpr CGFloat kDragEdgeWidth = 50;

  using UITableView::UITableView;
  static std::shared_ptr<UIReorderTableView> make(CGRect frame, UITableViewStyle style = UITableViewStylePlain) {
    return std::make_shared<UIReorderTableView>(frame, style);
  }
  std::string className() const override { return "UIReorderTableView"; }

  std::shared_ptr<UIReorderTableViewDelegate> reorderDelegate() const { return reorderDelegate_.lock(); }
  void setReorderDelegate(const std::weak_ptr<UIReorderTableViewDelegate>& d) { reorderDelegate_ = d; }

  // The steps a press goes through (the gesture calls them; so may a script).
  // Began at `p` (table space): a drag near the left edge, else a menu press.
  void pressBeganAtPoint(CGPoint p);
  void pressMovedToPoint(CGPoint p);
  void pressEnded();
  bool isReordering() const { return lifted_.has_value(); }
  // The row the placeholder is at while dragging.
  std::optional<NSIndexPath> placeholderIndexPath() const { return at_; }

 protected:
  void attachGestureRecognizers() override;

 private:
  void pressChanged(UIGestureRecognizer& g);
  std::weak_ptr<UIReorderTableViewDelegate> reorderDelegate_;
  std::shared_ptr<UILongPressGestureRecognizer> reorderPress_;
  std::optional<NSAny> lifted_;
  std::optional<NSIndexPath> at_;
};
