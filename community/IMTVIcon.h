#pragma once
// One square icon of the TV strip: the sketch's picture, asked for at 60
// points times the screen scale with a square crop, on a white square with
// a soft shadow. The icon stays transparent until its picture arrives, then
// fades in (at once when the memory cache had it).
#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class UIImage;

class IMTVIcon : public UIView {
 public:
  static constexpr CGFloat kImageSide = 60;

  explicit IMTVIcon(CGRect frame = CGRectZero);
  static std::shared_ptr<IMTVIcon> initWithFrame(CGRect frame) { return std::make_shared<IMTVIcon>(frame); }
  std::string className() const override { return "IMTVIcon"; }

  // Drops the picture shown and loads the one of `url`; a picture that
  // arrives after the icon moved on to another address is not shown.
  void setImageUrl(const std::string& url);
  const std::string& imageUrl() const { return imageUrl_; }
  const std::shared_ptr<UIImage>& image() const { return image_; }

  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

 private:
  std::shared_ptr<UIImage> image_;
  std::string imageUrl_;
};
