// Bubbles stack upwards from the bottom edge, newest lowest, to the left
// of the icon; each one schedules the removal of the oldest 5 seconds
// later, so they leave in arrival order. Timers hold the overlay weakly.
#include "live/SkChatOverlay.h"

#include "live/SkChatBubble.h"
#include "live/SkChatViewController.h"
#include "live/SkDocument.h"
#include "live/UIViewAdditions.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "sk/sk_state.h"
#include "util/image.h"

// Watches a session's engine state and turns some of its events into bubbles. An event that has a
// text becomes a bubble placed below the bottom edge, an animated layout pass moves it into the
// stack, and a timer later fades it out. The bubble list is kept oldest first, and both the
// stacking and the removal depend on that order. A tap on the icon's corner opens the participant
// list, which shares the same state and document.
SkChatOverlay::SkChatOverlay(std::shared_ptr<SkDocument> document, CGRect frame)
    : UIView(frame), document_(std::move(document)) {
  state_ = document_->state();
  sk_state_reference(state_);
  sk_state_watch(state_, &SkChatOverlay::onEvent, this);
  auto icon = UIImage::imageNamed("icon_burger_chat");
  chatIcon_ = std::make_shared<UIImageView>(icon ? image_tinted_with_color(icon, IMStyle::color(kIMStyleNavbarText))
                                                 : nullptr);
}

std::shared_ptr<SkChatOverlay> SkChatOverlay::make(std::shared_ptr<SkDocument> document, CGRect frame) {
  auto overlay = std::make_shared<SkChatOverlay>(std::move(document), frame);
  overlay->addSubview(overlay->chatIcon_);
  std::weak_ptr<SkChatOverlay> weak = overlay;
  overlay->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(overlay, [weak](UIGestureRecognizer&) {
    if (auto self = weak.lock()) self->handleTap();
  }));
  return overlay;
}

SkChatOverlay::~SkChatOverlay() {
  // The watch holds a raw pointer to this overlay, so it has to end before the object goes. The
  // document member is dropped only after this body, so the state reference is given back while
  // the document is still held.
  sk_state_unwatch(state_, &SkChatOverlay::onEvent, this);
  sk_state_release(state_);
}

const char* SkChatOverlay::bubbleText(sk_event_t event) {
  switch (event) {
    case sk_event_client_added:
      return "New connection!";
    case sk_event_client_info:
      return "Got client info";
    case sk_event_client_removed:
      return "Client disconnected";
    case sk_event_connected:
      return "Connected";
    case sk_event_disconnected:
      return "Disconnected";
    default:
      return nullptr;
  }
}

void SkChatOverlay::onEvent(void* user, sk_state_s*, sk_event_t event, uint32_t, const void*) {
  if (const char* text = bubbleText(event)) static_cast<SkChatOverlay*>(user)->addBubble(text);
}

void SkChatOverlay::addBubble(const std::string& text) {
  const CGSize size = bounds().size;
  const CGFloat iw = chatIcon_->frame().size.width;
  auto bubble = SkChatBubble::make(text);
  const CGSize fit = bubble->sizeThatFits(CGSizeMake(size.width - iw, size.height));
  addSubview(bubble);
  bubbles_.push_back(bubble);
  // Starts with the right edge where the layout pass will put it, but wholly below the overlay.
  // With a width of 400, an icon 40 wide and a fit of 100, x is 400 - 10 - 40 - 10 - 100 = 240.
  // The frame height read here is still the initial 32, because asking for the fit does not resize
  // the bubble.
  bubble->setFrame(CGRectMake(size.width - 10 - iw - 10 - fit.width, size.height + bubble->frame().size.height,
                              fit.width, fit.height));
  std::weak_ptr<SkChatOverlay> weak = std::static_pointer_cast<SkChatOverlay>(sharedView());
  // Forcing the layout inside the block is what animates it: the new bubble slides up from below
  // while the older ones move up to make room.
  UIView::animateWithDuration(kAnimationDuration, [weak] {
    if (auto self = weak.lock()) {
      self->setNeedsLayout();
      self->layoutIfNeeded();
    }
  });
  NSTimer::scheduledTimerWithTimeInterval(kBubbleLifetime, false, [weak](NSTimer&) {
    if (auto self = weak.lock()) self->removeOldestBubble();
  });
}

void SkChatOverlay::removeOldestBubble() {
  if (bubbles_.empty()) return;
  // The bubble leaves the list at once, so layout stops counting it, while the animation blocks
  // keep it alive until it has faded. The oldest is the topmost, so the others need not move.
  std::shared_ptr<UIView> bubble = bubbles_.front();
  bubbles_.erase(bubbles_.begin());
  UIView::animateWithDuration(
      kAnimationDuration, [bubble] { bubble->setAlpha(0); }, [bubble](bool) { bubble->removeFromSuperview(); });
}

void SkChatOverlay::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat m = kMargin, s = kSpacing;
  const CGSize size = bounds().size, icon = chatIcon_->frame().size;
  const CGFloat W = size.width, H = size.height;
  chatIcon_->setFrame(CGRectMake(W - icon.width - m, H - icon.height - m, icon.width, icon.height));
  // y is the bottom edge for the next bubble, walking from newest to oldest. With a height of 400
  // and bubbles 40 high, the newest spans 350 to 390, y becomes 340, and the next spans 300 to
  // 340.
  CGFloat y = H - m;
  for (auto it = bubbles_.rbegin(); it != bubbles_.rend(); ++it) {
    const std::shared_ptr<UIView>& bubble = *it;
    const CGSize fit = bubble->sizeThatFits(CGSizeMake(W - 2 * m - s - icon.width, H));
    const CGFloat before = bubble->frame().size.height;
    bubble->setFrame(CGRectMake(W - m - icon.width - s - fit.width, y - before, fit.width, fit.height));
    y -= s + fit.height;
  }
}

bool SkChatOverlay::pointInside(CGPoint p, const std::shared_ptr<UIEvent>&) const {
  const CGSize size = bounds().size, icon = chatIcon_->frame().size;
  // The accepted corner includes the margin around the icon: at a width of 400 with an icon 40
  // wide, x must be above 350.
  return p.x > size.width - kMargin - icon.width && p.y > size.height - kMargin - icon.height;
}

void SkChatOverlay::handleTap() {
  auto presenter = parentViewController(sharedView());
  if (!presenter) return;
  auto list = std::make_shared<SkChatViewController>(state_);
  // Set before presenting, because the list asks the document for its thumbnail when it is about
  // to appear.
  list->setDocument(document_);
  list->setPreferredContentSize(CGSizeMake(320, 436));
  auto navigation = UINavigationController::make(list);
  navigation->setModalPresentationStyle(UIModalPresentationPopover);
  if (auto popover = navigation->popoverPresentationController()) {
    popover->setSourceView(chatIcon_);
    popover->setSourceRect(chatIcon_->bounds());
  }
  presenter->presentViewController(navigation, true);
}
