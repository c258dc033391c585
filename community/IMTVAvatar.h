#pragma once
// A creator's picture as a rounded square with a shadow and an optional
// border. No address means the default avatar; an address with the image
// hosts' 50-pixel square suffix is asked for at the screen's scale.
#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class UIColor;
class UIImage;

class IMTVAvatar : public UIView {
 public:
  explicit IMTVAvatar(CGRect frame = CGRectZero);
  // Starts loading the default avatar.
  static std::shared_ptr<IMTVAvatar> initWithFrame(CGRect frame);
  std::string className() const override { return "IMTVAvatar"; }

  // An empty `url` stands for the default avatar. The same address again
  // does nothing; a picture that arrives after the address changed is not
  // shown.
  void setImageUrl(const std::string& url);
  const std::string& imageUrl() const { return imageUrl_; }
  const std::shared_ptr<UIImage>& image() const { return image_; }
  const std::shared_ptr<UIColor>& borderColor() const { return borderColor_; }
  void setBorderColor(std::shared_ptr<UIColor> color);

  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

 private:
  std::shared_ptr<UIImage> image_;
  std::shared_ptr<UIColor> borderColor_;
  std::string imageUrl_;
};

// The address an avatar asks for: "=s50-c" at the end becomes the same
// square at `scale` times 50 pixels; other addresses stay as they are.
std::string tv_avatar_load_url(const std::string& url, double scale);
