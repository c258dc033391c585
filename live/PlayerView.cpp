/*
 * Shows an AVPlayer's pictures in a player layer that starts without a player and is resized on
 * every layout pass, since a sublayer does not follow its view by itself.
 */
#include "live/PlayerView.h"

#include "platform/media/AVPlayer.h"

PlayerView::PlayerView(CGRect frame) : UIView(frame), playerLayer_(AVPlayerLayer::playerLayerWithPlayer(nullptr)) {
  playerLayer_->setFrame(CGRectMake(0, 0, frame.size.width, frame.size.height));
  layer()->addSublayer(playerLayer_);
}

std::shared_ptr<AVPlayer> PlayerView::player() const { return playerLayer_->player(); }

void PlayerView::setPlayer(const std::shared_ptr<AVPlayer>& player) { playerLayer_->setPlayer(player); }

void PlayerView::layoutSubviews() {
  UIView::layoutSubviews();
  playerLayer_->setFrame(bounds());
}
