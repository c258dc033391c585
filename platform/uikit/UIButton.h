#pragma once
// Buttons: per-state title, title colour, title shadow colour, image and
// background image (a state without its own falls back on the normal
// state); a title label and an image view laid out side by side, centred
// by the content alignment within the content insets.
#include <map>
#include <memory>
#include <string>

#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

enum UIButtonType {
  UIButtonTypeCustom = 0,
  UIButtonTypeSystem = 1,
  UIButtonTypeDetailDisclosure = 2,
  UIButtonTypeInfoLight = 3,
  UIButtonTypeInfoDark = 4,
  UIButtonTypeContactAdd = 5,
};

class UIButton : public UIControl {
 public:
  explicit UIButton(CGRect frame = CGRectZero, UIButtonType type = UIButtonTypeCustom);
  static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);
  std::string className() const override { return "UIButton"; }
  std::string dumpText() const override { return currentTitle(); }
  UIButtonType buttonType() const { return type_; }

  void setTitle(const std::string& title, unsigned state);
  std::string titleForState(unsigned state) const;
  void setTitleColor(std::shared_ptr<UIColor> color, unsigned state);
  std::shared_ptr<UIColor> titleColorForState(unsigned state) const;
  void setTitleShadowColor(std::shared_ptr<UIColor> color, unsigned state);
  std::shared_ptr<UIColor> titleShadowColorForState(unsigned state) const;
  void setImage(std::shared_ptr<UIImage> image, unsigned state);
  std::shared_ptr<UIImage> imageForState(unsigned state) const;
  void setBackgroundImage(std::shared_ptr<UIImage> image, unsigned state);
  std::shared_ptr<UIImage> backgroundImageForState(unsigned state) const;

  std::string currentTitle() const { return titleForState(state()); }
  std::shared_ptr<UIColor> currentTitleColor() const { return titleColorForState(state()); }
  std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }
  const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
  UIEdgeInsets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(UIEdgeInsets i) { contentInsets_ = i; setNeedsLayout(); }
  bool showsTouchWhenHighlighted() const { return glow_; }
  void setShowsTouchWhenHighlighted(bool g) { glow_ = g; }
  bool adjustsImageWhenHighlighted() const { return adjustsImage_; }
  void setAdjustsImageWhenHighlighted(bool a) { adjustsImage_ = a; }

  void setEnabled(bool e) override;
  void setSelected(bool s) override;
  void setHighlighted(bool h) override;
  void layoutSubviews() override;
  CGSize sizeThatFits(CGSize size) const override;
  CGSize intrinsicContentSize() const override { return sizeThatFits(CGSizeZero); }
  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

 protected:
  // Adds the title label and image view (once the button is owned; the
  // factories of subclasses call it).
  void attachParts();

 private:
  template <class T>
  static T lookup(const std::map<unsigned, T>& table, unsigned state);
  void refresh();

  UIButtonType type_;
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, std::shared_ptr<UIColor>> titleColors_, shadowColors_;
  std::map<unsigned, std::shared_ptr<UIImage>> images_, backgrounds_;
  std::shared_ptr<UILabel> titleLabel_;
  std::shared_ptr<UIImageView> imageView_;
  UIEdgeInsets contentInsets_ = UIEdgeInsetsZero;
  bool glow_ = false, adjustsImage_ = true;
  bool partsAttached_ = false;
};
