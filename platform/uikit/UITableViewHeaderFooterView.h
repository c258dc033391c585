#pragma once
// Section headers and footers of a table: a text label over a plain
// background, reusable by identifier like cells.
#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class UILabel;

class UITableViewHeaderFooterView : public UIView {
 public:
  explicit UITableViewHeaderFooterView(std::string reuseIdentifier);
  static std::shared_ptr<UITableViewHeaderFooterView> make(const std::string& reuseIdentifier) {
    return std::make_shared<UITableViewHeaderFooterView>(reuseIdentifier);
  }
  std::string className() const override { return "UITableViewHeaderFooterView"; }

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  const std::shared_ptr<UIView>& contentView() const { return content_; }
  const std::shared_ptr<UILabel>& textLabel() const { return text_; }
  const std::shared_ptr<UIView>& backgroundView() const { return background_; }
  void setBackgroundView(std::shared_ptr<UIView> v);
  virtual void prepareForReuse() {}
  void layoutSubviews() override;
  void willMoveToSuperview(const std::shared_ptr<UIView>& superview) override;

 private:
  void attachParts();
  bool partsAttached_ = false;
  std::string reuseIdentifier_;
  std::shared_ptr<UIView> content_, background_;
  std::shared_ptr<UILabel> text_;
};
