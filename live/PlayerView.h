#pragma once
// The preview of the recording export screen: a view showing a player's
// pictures. Views here cannot change the class of their own layer, so the
// player layer is the view's one sublayer, kept to its bounds.
#include <memory>

#include "platform/uikit/UIView.h"

class AVPlayer;
class AVPlayerLayer;

class PlayerView : public UIView {
 public:
  explicit PlayerView(CGRect frame = CGRectZero);
  std::string className() const override { return "PlayerView"; }

  std::shared_ptr<AVPlayer> player() const;
  void setPlayer(const std::shared_ptr<AVPlayer>& player);
  const std::shared_ptr<AVPlayerLayer>& playerLayer() const { return playerLayer_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<AVPlayerLayer> playerLayer_;
};
