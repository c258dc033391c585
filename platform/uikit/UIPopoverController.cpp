#include "platform/uikit/UIPopoverController.h"

#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIPopoverPlacement.h"
#include "platform/uikit/UIWindow.h"

namespace {
// The overlay over the parent view: taps outside the bubble dismiss,
// passthrough views get their touches.
class PopoverOverlay : public UIView {
 public:
  PopoverOverlay(CGRect frame, std::weak_ptr<UIPopoverController> owner) : UIView(frame), owner_(std::move(owner)) {}
  std::string className() const override { return "UIPopoverOverlay"; }
  std::shared_ptr<UIView> hitTest(CGPoint p, const std::shared_ptr<UIEvent>& event) override {
    auto hit = UIView::hitTest(p, event);
    if (hit.get() != this) return hit;
    auto owner = owner_.lock();
    if (owner && owner->passesTouchThrough(convertPointToView(p, nullptr))) return nullptr;
    return hit;
  }
  void touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {}
  void touchesMoved(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {}
  void touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {}
  void touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {
    if (auto owner = owner_.lock()) owner->tappedOutside();
  }

 private:
  std::weak_ptr<UIPopoverController> owner_;
};

std::shared_ptr<UIImage> arrowImage(const UIPopoverContainerLook& look, unsigned direction) {
  switch (direction) {
    case 1: return look.arrowUpImage;
    case 2: return look.arrowDownImage;
    case 4: return look.arrowLeftImage;
    case 8: return look.arrowRightImage;
    default: return nullptr;
  }
}
}  // namespace

UIPopoverController::UIPopoverController(std::shared_ptr<UIViewController> content)
    : content_(std::move(content)), look_(UIPopoverContainerLook::defaultLook()) {}

UIPopoverController::~UIPopoverController() {
  if (overlay_) overlay_->removeFromSuperview();
}

CGSize UIPopoverController::popoverContentSize() const {
  if (contentSize_.width > 0 && contentSize_.height > 0) return contentSize_;
  CGSize s = content_ ? content_->preferredContentSize() : CGSizeZero;
  return s.width > 0 && s.height > 0 ? s : CGSize{320, 480};
}

std::vector<std::shared_ptr<UIView>> UIPopoverController::passthroughViews() const {
  std::vector<std::shared_ptr<UIView>> out;
  for (auto& w : passthrough_)
    if (auto v = w.lock()) out.push_back(v);
  return out;
}

void UIPopoverController::setPassthroughViews(const std::vector<std::shared_ptr<UIView>>& views) {
  passthrough_.assign(views.begin(), views.end());
}

void UIPopoverController::presentPopoverFromRect(CGRect rect, const std::shared_ptr<UIView>& view,
                                                 unsigned arrowDirections, bool) {
  if (!view) return;
  auto parent = parentView();
  if (!parent) parent = view->window();
  if (!parent) return;
  present(view->convertRectToView(rect, parent), parent, arrowDirections);
}

void UIPopoverController::presentPopoverFromBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item,
                                                          unsigned arrowDirections, bool animated) {
  auto v = item ? item->view() : nullptr;
  if (v) presentPopoverFromRect(v->bounds(), v, arrowDirections, animated);
}

void UIPopoverController::present(CGRect anchor, const std::shared_ptr<UIView>& parent, unsigned arrows) {
  if (!content_) return;
  if (overlay_) dismissPopoverAnimated(false);
  auto self = shared_from_this();
  overlay_ = std::make_shared<PopoverOverlay>(parent->bounds(), weak_from_this());
  overlay_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  if (background_) overlay_->setBackgroundColor(background_);
  parent->addSubview(overlay_);
  CGRect area = UIEdgeInsetsInsetRect(parent->bounds(), look_.layoutMargins);
  CGSize size = popoverContentSize();
  UIEdgeInsets cm = look_.contentMargins, bm = look_.backgroundMargins;
  CGSize outer{size.width + cm.left + cm.right + bm.left + bm.right,
               size.height + cm.top + cm.bottom + bm.top + bm.bottom};
  auto placed = UIPopoverPlacement::choose(arrows, outer, anchor, area, kArrowHeight, look_.cornerRadius + kArrowHeight);
  arrow_ = placed.direction;
  CGRect bubbleFrame = UIEdgeInsetsInsetRect(placed.frame, bm);
  if (look_.backgroundImage) {
    auto image = UIImageView::make(bubbleFrame);
    image->setImage(look_.backgroundImage);
    bubble_ = image;
  } else {
    bubble_ = UIView::make(bubbleFrame);
    bubble_->setBackgroundColor(look_.backgroundColor ? look_.backgroundColor : UIColor::whiteColor());
    bubble_->layer()->setCornerRadius(look_.cornerRadius);
  }
  if (look_.shadowColor) {
    bubble_->layer()->setShadowColor(look_.shadowColor->CGColor());
    bubble_->layer()->setShadowRadius(look_.shadowBlur);
    bubble_->layer()->setShadowOffset(look_.shadowOffset);
  }
  overlay_->addSubview(bubble_);
  if (auto image = arrowImage(look_, arrow_)) {
    CGSize s = image->size();
    auto arrow = UIImageView::make(CGRectMake(0, 0, s.width, s.height));
    arrow->setImage(image);
    CGPoint t = placed.tip;
    switch (arrow_) {
      case 1: arrow->setCenter({t.x, t.y + s.height / 2}); break;
      case 2: arrow->setCenter({t.x, t.y - s.height / 2}); break;
      case 4: arrow->setCenter({t.x + s.width / 2, t.y}); break;
      default: arrow->setCenter({t.x - s.width / 2, t.y}); break;
    }
    arrowView_ = arrow;
    overlay_->addSubview(arrow);
  }
  auto contentView = content_->view();
  contentView->setFrame(UIEdgeInsetsInsetRect(placed.frame, UIEdgeInsets{bm.top + cm.top, bm.left + cm.left,
                                                                         bm.bottom + cm.bottom, bm.right + cm.right}));
  overlay_->addSubview(contentView);
  content_->beginAppearanceTransition(true, false);
  content_->endAppearanceTransition();
}

void UIPopoverController::dismissPopoverAnimated(bool, std::function<void()> completion) {
  if (overlay_ && content_) {
    auto keep = shared_from_this();
    content_->beginAppearanceTransition(false, false);
    if (auto v = content_->viewIfLoaded()) v->removeFromSuperview();
    overlay_->removeFromSuperview();
    overlay_.reset();
    bubble_.reset();
    arrowView_.reset();
    content_->endAppearanceTransition();
  }
  if (completion) completion();
}

bool UIPopoverController::passesTouchThrough(CGPoint p) const {
  for (auto& weak : passthrough_) {
    auto v = weak.lock();
    if (v && v->window() && v->pointInside(v->convertPointFromView(p, nullptr), nullptr)) return true;
  }
  return false;
}

void UIPopoverController::tappedOutside() {
  auto d = delegate();
  if (d && !d->popoverControllerShouldDismissPopover(*this)) return;
  auto self = shared_from_this();
  dismissPopoverAnimated(true);
  if (d) d->popoverControllerDidDismissPopover(*self);
}
