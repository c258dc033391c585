#pragma once
// A row of the session's participant list: a default-style cell whose text
// label shows one participant's name. Made fresh for every row.
#include <string>

#include "platform/uikit/UITableViewCell.h"

class SkChatUserCell : public UITableViewCell {
 public:
  SkChatUserCell() : UITableViewCell(UITableViewCellStyleDefault, "") {}
  std::string className() const override { return "SkChatUserCell"; }
};
