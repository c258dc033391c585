// The reorder press: its own long-press recognizer beside the table's
// drag-and-drop one; rows are only ever changed by the delegate, the table
// reloads after each step.
#include "platform/uikit/UIReorderTableView.h"

#include <algorithm>

#include "platform/uikit/UILongPressGestureRecognizer.h"

void UIReorderTableView::attachGestureRecognizers() {
  UITableView::attachGestureRecognizers();
  std::weak_ptr<UIView> weak = sharedView();
  reorderPress_ = std::make_shared<UILongPressGestureRecognizer>(nullptr, [weak](UIGestureRecognizer& g) {
    if (auto self = std::static_pointer_cast<UIReorderTableView>(weak.lock())) self->pressChanged(g);
  });
  reorderPress_->setName("UIReorderTableViewPress");
  addGestureRecognizer(reorderPress_);
}

void UIReorderTableView::pressChanged(UIGestureRecognizer& g) {
  CGPoint p = g.locationInView(sharedView());
  switch (g.state()) {
    case UIGestureRecognizerStateBegan: pressBeganAtPoint(p); break;
    case UIGestureRecognizerStateChanged: pressMovedToPoint(p); break;
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled: pressEnded(); break;
    default: break;
  }
}

void UIReorderTableView::pressBeganAtPoint(CGPoint p) {
  auto d = reorderDelegate();
  auto ip = indexPathForRowAtPoint(p);
  if (!d || !ip || lifted_) return;
  if (p.x - contentOffset().x >= kDragEdgeWidth) {
    d->longPressAtIndexPath(*this, *ip);
    return;
  }
  lifted_ = d->saveObjectAndInsertBlankRowAtIndexPath(*this, *ip);
  at_ = ip;
  reloadRowsAtIndexPaths({*ip}, UITableViewRowAnimationNone);
}

void UIReorderTableView::pressMovedToPoint(CGPoint p) {
  auto d = reorderDelegate();
  if (!d || !lifted_) return;
  long rows = numberOfRowsInSection(at_->section);
  if (rows <= 0) return;
  // Above the first row or below the last, the placeholder stays at that end.
  auto ip = indexPathForRowAtPoint(p);
  long row = ip ? ip->row : (p.y < CGRectGetMinY(rectForRowAtIndexPath({at_->section, 0})) ? 0 : rows - 1);
  row = std::clamp(row, 0L, rows - 1);
  // One row at a time, as the placeholder passes each.
  while (at_->row != row) {
    NSIndexPath next{at_->section, at_->row + (row > at_->row ? 1 : -1)};
    d->moveRowAtIndexPathToIndexPath(*this, *at_, next);
    at_ = next;
  }
  reloadData();
}

void UIReorderTableView::pressEnded() {
  auto d = reorderDelegate();
  if (!lifted_) return;
  NSAny object = *lifted_;
  NSIndexPath at = *at_;
  lifted_.reset();
  at_.reset();
  if (d) d->finishReorderingWithObject(*this, object, at);
}
