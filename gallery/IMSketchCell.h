#pragma once
// A tile of the older gallery's grid: picture (tag 100), centred caption
// (tag 101) and a popup button (tag 102, three dots) in the lower right
// corner. Reserved tiles ("new sketch", "load last", "parent folder") draw
// on the accent colour with the picture filling the tile and the caption
// at two thirds of its height; slot tiles draw on the page colour with the
// picture inset above the caption.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

class IMSketchCell : public UICollectionViewCell {
 public:
  using PopupBlock = std::function<void(IMSketchCell& cell)>;
  static constexpr long kImageTag = 100, kLabelTag = 101, kPopupTag = 102;

  explicit IMSketchCell(std::string reuseIdentifier, CGRect frame = CGRectMake(0, 0, 100, 120));
  // Use make(): the views go in once the cell is shared.
  static std::shared_ptr<IMSketchCell> make(const std::string& reuseIdentifier);
  std::string className() const override { return "IMSketchCell"; }

  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<UILabel>& label() const { return label_; }
  const std::shared_ptr<UIButton>& popupButton() const { return popupButton_; }
  bool reservedSlotStyle() const { return reservedSlotStyle_; }
  void setReservedSlotStyle(bool reserved);
  const PopupBlock& popupBlock() const { return popupBlock_; }
  void setPopupBlock(PopupBlock block) { popupBlock_ = std::move(block); }

  // Back to the plain look, without gestures or a popup block.
  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  void install();
  void applyBackground();

  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UILabel> label_;
  std::shared_ptr<UIButton> popupButton_;
  bool reservedSlotStyle_ = false;
  PopupBlock popupBlock_;
};
