/*
 * Fills the cell from a live session: the name at once, the pictures through image requests.
 */
#include "live/SkSessionCell.h"

#include "platform/net/UIImageViewURL.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

void SkSessionCell::setSession(std::shared_ptr<SkSession> session) {
  session_ = std::move(session);
  label()->setText(session_ ? session_->nickname : std::string());
  if (session_) {
    ::setImage(avatarView(), session_->avatar, sharedView());
    ::setImage(imageView(), session_->thumbnail, sharedView());
  } else {
    // Cells are reused, so pictures of an earlier session must be hidden.
    avatarView()->setAlpha(0);
    imageView()->setAlpha(0);
  }
  setNeedsLayout();
}
