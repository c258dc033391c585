#pragma once
// The "Construction" row of the statistics screen: the animated time-lapse
// (when there are snapshots), then every embedded reference image at half
// its display size and every brush tip at three quarters, flowed in rows
// to the right of the first view; views that fall below the row are hidden.
#include <memory>
#include <string>

#include "platform/uikit/UITableViewCell.h"

class SketchStats;

class SketchStatsAutoWipCell : public UITableViewCell {
 public:
  static constexpr CGFloat kSnapshotOrigin = 10;
  static constexpr CGFloat kSpacing = 5;

  // Builds the views from the statistics (none for null statistics).
  explicit SketchStatsAutoWipCell(const std::shared_ptr<SketchStats>& stats);
  static std::shared_ptr<SketchStatsAutoWipCell> initWithStats(const std::shared_ptr<SketchStats>& stats) {
    return std::make_shared<SketchStatsAutoWipCell>(stats);
  }
  std::string className() const override { return "SketchStatsAutoWipCell"; }
  static std::string reuseIdentifier() { return "SketchStatsAutoWipCell"; }

  void layoutSubviews() override;
  void setSelected(bool selected, bool animated) override { UITableViewCell::setSelected(selected, animated); }
};
