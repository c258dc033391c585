#pragma once
// The first tile of the gallery grid, the one that starts a new sketch (or,
// from its edit menu, resumes the autosaved drawing). In select mode it is
// dimmed: disabling it changes its opacity at once.
#include <memory>
#include <string>

#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

class SkGalleryController;

class SkGalleryReservedCell : public UICollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "ReservedCell";
  static constexpr CGFloat kDisabledAlpha = 0.3;

  // Use make(): the tile's views are installed once it is shared.
  explicit SkGalleryReservedCell(std::string reuseIdentifier = kReuseIdentifier,
                                 CGRect frame = CGRectMake(0, 0, 93, 113));
  static std::shared_ptr<SkGalleryReservedCell> make(const std::string& reuseIdentifier = kReuseIdentifier);
  std::string className() const override { return "SkGalleryReservedCell"; }

  std::shared_ptr<SkGalleryController> gallery() const { return gallery_.lock(); }
  void setGallery(const std::shared_ptr<SkGalleryController>& g) { gallery_ = g; }
  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<UILabel>& label() const { return label_; }
  bool disabled() const { return disabled_; }
  void setDisabled(bool disabled);

  void prepareForReuse() override;
  void layoutSubviews() override;
  bool canBecomeFirstResponder() const override { return true; }
  bool canPerformAction(const std::string& action, const std::shared_ptr<UIResponder>& sender) const override;
  bool performAction(const std::string& action, const std::shared_ptr<UIResponder>& sender) override;

 private:
  void install();

  std::weak_ptr<SkGalleryController> gallery_;
  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UILabel> label_;
  bool disabled_ = false;
};
