#pragma once
// An image view: draws its image (the highlighted image while highlighted)
// placed by the content mode; can cycle through animation images.
#include <memory>
#include <vector>

#include "platform/uikit/UIView.h"

class UIImage;

class UIImageView : public UIView {
 public:
  explicit UIImageView(CGRect frame = CGRectZero);
  explicit UIImageView(std::shared_ptr<UIImage> image);
  static std::shared_ptr<UIImageView> make(CGRect frame = CGRectZero) { return std::make_shared<UIImageView>(frame); }
  std::string className() const override { return "UIImageView"; }

  const std::shared_ptr<UIImage>& image() const { return image_; }
  void setImage(std::shared_ptr<UIImage> image);
  const std::shared_ptr<UIImage>& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<UIImage> image) { highlightedImage_ = std::move(image); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { highlighted_ = h; }
  const std::vector<std::shared_ptr<UIImage>>& animationImages() const { return animationImages_; }
  void setAnimationImages(std::vector<std::shared_ptr<UIImage>> images) { animationImages_ = std::move(images); }
  double animationDuration() const { return animationDuration_; }
  void setAnimationDuration(double d) { animationDuration_ = d; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  // The image shown now (an animation frame by the process clock while animating).
  std::shared_ptr<UIImage> displayedImage() const;

  CGSize sizeThatFits(CGSize size) const override;
  CGSize intrinsicContentSize() const override;
  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

 private:
  std::shared_ptr<UIImage> image_, highlightedImage_;
  bool highlighted_ = false;
  std::vector<std::shared_ptr<UIImage>> animationImages_;
  double animationDuration_ = 0;
  bool animating_ = false;
  double animationStart_ = 0;
};
