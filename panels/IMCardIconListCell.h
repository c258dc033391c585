#pragma once
// A cell of the icon list: an icon over a caption, on a rounded
// background. Selection rings and lights the cell in the theme's selection
// colour and swaps the icon for its selected image; a cell whose
// background is fixed (a colour swatch, a tiled pattern) keeps that
// background in both states.
#include <memory>
#include <string>

#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"

class UIColor;
class UIImage;
class UIImageView;
class UILabel;

class IMCardIconListCell : public UICollectionViewCell {
 public:
  explicit IMCardIconListCell(const std::string& reuseIdentifier, CGRect frame = CGRectMake(0, 0, 50, 50));
  std::string className() const override { return "IMCardIconListCell"; }

  void setFontSize(CGFloat size);
  void setSelected(bool selected) override;
  void layoutSubviews() override;

  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
  void setImageView(std::shared_ptr<UIImageView> v) { imageView_ = std::move(v); }
  const std::shared_ptr<UILabel>& label() const { return label_; }
  void setLabel(std::shared_ptr<UILabel> l) { label_ = std::move(l); }
  const std::shared_ptr<UIColor>& cellColor() const { return cellColor_; }
  void setCellColor(std::shared_ptr<UIColor> c) { cellColor_ = std::move(c); }
  CGSize iconSize() const { return iconSize_; }
  void setIconSize(CGSize s) { iconSize_ = s; setNeedsLayout(); }
  bool tiledBackground() const { return tiledBackground_; }
  void setTiledBackground(bool t) { tiledBackground_ = t; }
  const std::string& value() const { return value_; }
  void setValue(std::string v) { value_ = std::move(v); }
  const std::shared_ptr<UIImage>& imageSelected() const { return imageSelected_; }
  void setImageSelected(std::shared_ptr<UIImage> i) { imageSelected_ = std::move(i); }
  const std::shared_ptr<UIImage>& imageDeselected() const { return imageDeselected_; }
  void setImageDeselected(std::shared_ptr<UIImage> i) { imageDeselected_ = std::move(i); }

 private:
  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UILabel> label_;
  std::shared_ptr<UIColor> cellColor_;
  CGSize iconSize_{0, 0};
  bool tiledBackground_ = false;
  std::string value_;
  std::shared_ptr<UIImage> imageSelected_, imageDeselected_;
};

// The icon list's flow layout: the platform's, unchanged.
class IMCardIconListLayout : public UICollectionViewFlowLayout {};
