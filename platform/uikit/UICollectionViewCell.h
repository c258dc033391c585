#pragma once
// Items of a collection view: a content view over an optional background,
// with the selected background shown while selected or highlighted.
#include <memory>

#include "platform/uikit/UICollectionReusableView.h"

class UICollectionViewCell : public UICollectionReusableView {
 public:
  explicit UICollectionViewCell(std::string reuseIdentifier, CGRect frame = CGRectMake(0, 0, 50, 50));
  static std::shared_ptr<UICollectionViewCell> make(const std::string& reuseIdentifier) {
    return std::make_shared<UICollectionViewCell>(reuseIdentifier);
  }
  std::string className() const override { return "UICollectionViewCell"; }

  const std::shared_ptr<UIView>& contentView() const { return content_; }
  const std::shared_ptr<UIView>& backgroundView() const { return background_; }
  void setBackgroundView(std::shared_ptr<UIView> v);
  const std::shared_ptr<UIView>& selectedBackgroundView() const { return selectedBackground_; }
  void setSelectedBackgroundView(std::shared_ptr<UIView> v);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h);
  void prepareForReuse() override;
  void layoutSubviews() override;
  void willMoveToSuperview(const std::shared_ptr<UIView>& superview) override;

 private:
  void attachParts();
  bool partsAttached_ = false;
  void updateStateViews();
  std::shared_ptr<UIView> content_, background_, selectedBackground_;
  bool selected_ = false, highlighted_ = false;
};
