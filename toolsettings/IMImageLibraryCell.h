#pragma once
// One image of the image library: the file's picture fitted, without
// distortion, into the cell inset by 10 points, on a white ground with
// rounded corners; the selected background takes the theme's accent.
#include <memory>

#include "platform/uikit/UICollectionViewCell.h"

class UIImageView;

class IMImageLibraryCell : public UICollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "ImageCell";
  // Made through make(), which adds the selected background.
  explicit IMImageLibraryCell(CGRect frame = CGRectMake(0, 0, 128, 128));
  static std::shared_ptr<IMImageLibraryCell> make();
  std::string className() const override { return "IMImageLibraryCell"; }

  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }

  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<UIImageView> imageView_;
};
