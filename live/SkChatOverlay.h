#pragma once
// The session overlay laid over the lower half of the live drawing screen:
// short-lived bubbles for participants coming and going and for the
// connection, and a chat icon in the bottom-right corner that opens the
// participant list. Only the icon's corner takes touches; the rest falls
// through to the canvas. It holds one reference on the session's engine
// state and gives it back without stopping the session's networking.
//
//   auto overlay = SkChatOverlay::make(document, CGRectMake(0, H / 2, W, H / 2));
//   screen->addSubview(overlay);
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIView.h"
#include "sk/sk_event.h"

class SkDocument;
struct sk_state_s;

class SkChatOverlay : public UIView {
 public:
  static constexpr CGFloat kMargin = 10, kSpacing = 10;
  static constexpr double kBubbleLifetime = 5.0, kAnimationDuration = 0.25;

  // Views join a tree only once owned, so overlays are made here: the
  // icon and the tap recognizer are added once the overlay is shared.
  static std::shared_ptr<SkChatOverlay> make(std::shared_ptr<SkDocument> document, CGRect frame);
  SkChatOverlay(std::shared_ptr<SkDocument> document, CGRect frame);
  ~SkChatOverlay() override;
  std::string className() const override { return "SkChatOverlay"; }

  const std::vector<std::shared_ptr<UIView>>& bubbles() const { return bubbles_; }
  const std::shared_ptr<UIImageView>& chatIcon() const { return chatIcon_; }
  const std::shared_ptr<SkDocument>& document() const { return document_; }
  sk_state_s* state() const { return state_; }

  // The bubble text of an engine event; null for events that show none.
  static const char* bubbleText(sk_event_t event);
  // Opens the participant list in a popover on the icon, presented by the
  // first view controller up the responder chain (nothing without one).
  void handleTap();

  void layoutSubviews() override;
  bool pointInside(CGPoint p, const std::shared_ptr<UIEvent>& event) const override;

 private:
  static void onEvent(void* user, sk_state_s* state, sk_event_t event, uint32_t size, const void* payload);
  void addBubble(const std::string& text);
  void removeOldestBubble();

  std::vector<std::shared_ptr<UIView>> bubbles_;
  std::shared_ptr<UIImageView> chatIcon_;
  std::shared_ptr<SkDocument> document_;
  sk_state_s* state_ = nullptr;
};
