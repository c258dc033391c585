#pragma once
// One preset (or the "Add" item) in the stamp panel's preset grid: a shape
// thumbnail, a preview thumbnail for list rows, a name label and a star
// corner. ToolPreset::loadCell fills it; its `tag` carries the ticket of the
// thumbnail being made for it, so a cell reused for another preset ignores
// a late result. Colours are theme colours, read when they are applied.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UICollectionViewCell.h"

class UIImageView;
class UILabel;

class IMPresetCollectionCell : public UICollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "PresetCell";

  explicit IMPresetCollectionCell(CGRect frame = CGRectMake(0, 0, 60, 60));
  // A cell whose long press calls its block.
  static std::shared_ptr<IMPresetCollectionCell> make(CGRect frame = CGRectMake(0, 0, 60, 60));
  std::string className() const override { return "IMPresetCollectionCell"; }

  bool isAddButton() const { return addButton_; }
  void setAddButton(bool add);
  bool starred() const { return starred_; }
  void setStarred(bool starred);
  const std::shared_ptr<UILabel>& label() const { return label_; }
  const std::shared_ptr<UIImageView>& preview() const { return preview_; }
  const std::shared_ptr<UIImageView>& shape() const { return shape_; }
  const std::function<void()>& longPressBlock() const { return longPressBlock_; }
  void setLongPressBlock(std::function<void()> block) { longPressBlock_ = std::move(block); }

  // Empties both image views (images and highlighted images).
  void clearImages();
  // After new images: the image views' highlighted state follows the
  // selection, and layout is asked for.
  void imagesUpdated();
  // Selected images recoloured in the accent colour, on a light bar only.
  void checkBuildHighlightImages();
  // The star corner, while starred (for checks), or nullptr.
  const std::shared_ptr<UIView>& starCorner() const { return starCorner_; }

  void setSelected(bool selected) override;
  void layoutSubviews() override;
  void prepareForReuse() override;

 private:
  void updateColors();
  std::shared_ptr<UILabel> label_;
  std::shared_ptr<UIImageView> preview_, shape_;
  std::function<void()> longPressBlock_;
  std::shared_ptr<UIView> starCorner_;
  bool addButton_ = false;
  bool starred_ = false;
};
