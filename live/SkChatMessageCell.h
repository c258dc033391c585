#pragma once
// A row of the session's message list: a default-style cell. No messages
// exist yet, so the list never makes one.
#include <string>

#include "platform/uikit/UITableViewCell.h"

class SkChatMessageCell : public UITableViewCell {
 public:
  SkChatMessageCell() : UITableViewCell(UITableViewCellStyleDefault, "") {}
  std::string className() const override { return "SkChatMessageCell"; }
};
