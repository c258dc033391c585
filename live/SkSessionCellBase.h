#pragma once
// What both cells of the session list share: a picture fitted above a
// caption row of a round avatar and a bold name, centred at the bottom.
// The row is placed whether or not there is a picture.
#include <memory>

#include "platform/uikit/UICollectionViewCell.h"

class UIImageView;
class UILabel;

class SkSessionCellBase : public UICollectionViewCell {
 public:
  static constexpr CGFloat avatarSize = 24;
  static constexpr CGFloat kSpacing = 10;

  explicit SkSessionCellBase(std::string reuseIdentifier, CGRect frame = CGRectZero);

  const std::shared_ptr<UIImageView>& avatarView() const { return avatarView_; }
  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<UILabel>& label() const { return label_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<UIImageView> avatarView_;
  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UILabel> label_;
};
