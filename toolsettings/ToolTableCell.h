#pragma once
// A row of the tool list: the tool's icon and name. The icon is drawn
// centred, unscaled, in a frame 2 points larger on every side than the
// standard layout gives it, so that icons of different sizes line up.
#include <memory>
#include <string>

#include "platform/uikit/UITableViewCell.h"

class ToolTableCell : public UITableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "ToolCell";

  ToolTableCell(UITableViewCellStyle style, std::string reuseIdentifier)
      : UITableViewCell(style, std::move(reuseIdentifier)) {}
  static std::shared_ptr<ToolTableCell> make() {
    return std::make_shared<ToolTableCell>(UITableViewCellStyleDefault, kReuseIdentifier);
  }
  std::string className() const override { return "ToolTableCell"; }

  void layoutSubviews() override;
};
