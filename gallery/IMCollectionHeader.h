#pragma once
// The section header of the older gallery inside a folder: a folder icon
// tinted in the text colour and the folder's title beside it.
#include <memory>
#include <string>

#include "platform/uikit/UICollectionReusableView.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

class IMCollectionHeader : public UICollectionReusableView {
 public:
  explicit IMCollectionHeader(std::string reuseIdentifier = "Header", CGRect frame = CGRectMake(0, 0, 320, 24));
  static std::shared_ptr<IMCollectionHeader> make(const std::string& reuseIdentifier = "Header");
  std::string className() const override { return "IMCollectionHeader"; }

  const std::shared_ptr<UILabel>& label() const { return label_; }
  const std::shared_ptr<UIImageView>& icon() const { return icon_; }
  // Sets the caption and lays the header out again.
  void setTitle(const std::string& title);
  // Re-tints the icon and the caption from the theme.
  void applyTheme();
  void layoutSubviews() override;

 private:
  std::shared_ptr<UILabel> label_;
  std::shared_ptr<UIImageView> icon_;
};
