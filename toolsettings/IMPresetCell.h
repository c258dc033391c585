#pragma once
// One preset in the table-based preset lists (the pen panel, the shortcut
// panel): the name on the left third and the preview on the rest. Style 1
// is a preset row; style 0, the "new preset" row, centres its text and
// gives it a white shadow once the style is set to 0 after a change (a
// cell made with style 0 keeps the plain look).
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UITableViewCell.h"

class UIImage;

class IMPresetCell : public UITableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "PresetCell";
  using LongPressBlock = std::function<void()>;

  IMPresetCell(long style, const std::string& reuseIdentifier, LongPressBlock block);
  // The cell with its long press connected.
  static std::shared_ptr<IMPresetCell> make(long style, const std::string& reuseIdentifier, LongPressBlock block);
  std::string className() const override { return "IMPresetCell"; }

  bool colorized() const { return colorized_; }
  void setColorized(bool colorized) { colorized_ = colorized; }
  long presetStyle() const { return presetStyle_; }
  // Only a different value refreshes the cell.
  void setPresetStyle(long style);
  void setLongPressBlock(LongPressBlock block) { longPressBlock_ = std::move(block); }
  // Tinted in the text colour when colorized, with an accent-coloured copy
  // as the highlighted image.
  void setPreviewImage(const std::shared_ptr<UIImage>& image);

  using UITableViewCell::setSelected;
  void setSelected(bool selected, bool animated) override;
  void layoutSubviews() override;

 private:
  void updateTextColor(bool selected);
  bool colorized_ = false;
  long presetStyle_ = 0;
  LongPressBlock longPressBlock_;
};
