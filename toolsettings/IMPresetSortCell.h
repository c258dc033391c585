#pragma once
// The sort row of the table-based preset lists: "Sort by" and a segmented
// control of the given titles; choosing a segment tells the block its index.
// The label ends half its height left of the centred control.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UITableViewCell.h"

class UISegmentedControl;

class IMPresetSortCell : public UITableViewCell {
 public:
  using SortBlock = std::function<void(long index)>;
  IMPresetSortCell(const std::vector<std::string>& titles, long current, SortBlock block);
  // The cell with its control connected.
  static std::shared_ptr<IMPresetSortCell> make(const std::vector<std::string>& titles, long current, SortBlock block);
  std::string className() const override { return "IMPresetSortCell"; }

  const std::shared_ptr<UISegmentedControl>& segment() const { return segment_; }
  long presetStyle() const { return presetStyle_; }
  void setPresetStyle(long style) { presetStyle_ = style; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<UISegmentedControl> segment_;
  SortBlock block_;
  long presetStyle_ = 0;
};
