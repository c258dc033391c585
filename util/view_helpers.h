#pragma once
// View and responder additions: the active responder of a tree, a subview
// hunted by class name, a printed view tree, and snapshots of a view.
#include <memory>
#include <string>

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIView.h"

// The receiver when it is the first responder; for a view, the first active
// responder depth-first among its subviews; nullptr otherwise.
std::shared_ptr<UIResponder> tr_activeResponder(const std::shared_ptr<UIResponder>& responder);
// The view itself when its class name matches, else the first match
// depth-first among its subviews.
std::shared_ptr<UIView> huntedSubviewWithClassName(const std::shared_ptr<UIView>& view, const std::string& name);
// Prints the tree to standard output ("-- " per level plus the class name).
void debugSubviews(const std::shared_ptr<UIView>& view, int depth = 0);
// The view's look in an image of its bounds size: scale 2 when the main
// screen's scale is exactly 2, else 1; `cleared` (unless null) left clear.
std::shared_ptr<UIImage> snapshotImageWithClearedRect(const std::shared_ptr<UIView>& view, CGRect cleared);
std::shared_ptr<UIImage> snapshotImage(const std::shared_ptr<UIView>& view);
