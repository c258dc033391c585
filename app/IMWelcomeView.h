#pragma once
// One welcome page: a picture with one sentence under it.
#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class UIImageView;
class UILabel;

class IMWelcomeView : public UIView {
 public:
  IMWelcomeView(const std::string& text, const std::string& imageName);
  // Lays out its picture and sentence (constraints need the made view).
  static std::shared_ptr<IMWelcomeView> make(const std::string& text, const std::string& imageName);
  std::string className() const override { return "IMWelcomeView"; }
  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<UILabel>& label() const { return label_; }

 private:
  void build();
  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UILabel> label_;
};
