#pragma once
// A row of the history panel: the action's description at the left and
// how long ago it was recorded at the right of the same line, over a clear
// background; the chosen row shows in the theme's selection colour.
#include <memory>
#include <string>

#include "platform/uikit/UITableViewCell.h"

class IMHistoryCell : public UITableViewCell {
 public:
  static constexpr CGFloat kSideInset = 15;

  explicit IMHistoryCell(const std::string& reuseIdentifier);
  static std::shared_ptr<IMHistoryCell> make(const std::string& reuseIdentifier);
  std::string className() const override { return "IMHistoryCell"; }

  const std::shared_ptr<UILabel>& infoLabel() const { return infoLabel_; }
  const std::shared_ptr<UILabel>& dateLabel() const { return dateLabel_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<UILabel> infoLabel_, dateLabel_;
};
