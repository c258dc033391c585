#pragma once
// A co-op in the grid: its picture fitted above its title. Each record it
// is given loads its picture once, at the image view's width, on the
// layout pass after it arrives.
#include <memory>
#include <optional>

#include "community/CoOpInfo.h"
#include "platform/uikit/UICollectionViewCell.h"

class UIImageView;
class UILabel;

class CoOpCell : public UICollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "CoOpCell";
  explicit CoOpCell(CGRect frame = CGRectZero);
  static std::shared_ptr<CoOpCell> make(CGRect frame = CGRectZero);
  std::string className() const override { return "CoOpCell"; }

  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<UILabel>& label() const { return label_; }
  bool imageLoadKickedOff() const { return imageLoadKickedOff_; }
  const std::optional<CoOpInfo>& info() const { return info_; }
  void setInfo(std::optional<CoOpInfo> info);

  void layoutSubviews() override;
  void prepareForReuse() override;

 private:
  void kickOffImageLoad();

  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UILabel> label_;
  bool imageLoadKickedOff_ = false;
  std::optional<CoOpInfo> info_;
};
