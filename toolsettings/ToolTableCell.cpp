#include "toolsettings/ToolTableCell.h"

#include "platform/uikit/UIImageView.h"

void ToolTableCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  imageView()->setFrame(CGRectInset(imageView()->frame(), -2, -2));
}
