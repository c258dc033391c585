#include "desktop/IMHistoryCell.h"

#include "panels/IMStyle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"

namespace {

std::shared_ptr<UILabel> history_label(CGFloat size, NSTextAlignment alignment) {
  auto label = UILabel::make();
  label->setFont(UIFont::fontWithName(IMStyle::defaultFontFace(), size));
  label->setTextAlignment(alignment);
  IMStyle::styleLabel(*label);
  label->setBackgroundColor(nullptr);
  label->setOpaque(false);
  return label;
}

}  // namespace

IMHistoryCell::IMHistoryCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  infoLabel_ = history_label(14, NSTextAlignmentLeft);
  dateLabel_ = history_label(10, NSTextAlignmentRight);
  contentView()->addSubview(infoLabel_);
  contentView()->addSubview(dateLabel_);
  setBackgroundColor(nullptr);
  if (backgroundView()) backgroundView()->setBackgroundColor(nullptr);
  contentView()->setBackgroundColor(nullptr);
}

std::shared_ptr<IMHistoryCell> IMHistoryCell::make(const std::string& reuseIdentifier) {
  auto cell = std::make_shared<IMHistoryCell>(reuseIdentifier);
  auto selected = std::make_shared<UIView>();
  selected->setBackgroundColor(IMStyle::color("$selection"));
  cell->setSelectedBackgroundView(selected);
  return cell;
}

void IMHistoryCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGRect b = contentView()->bounds();
  const CGRect inset = CGRectMake(b.origin.x + kSideInset, b.origin.y, b.size.width - 2 * kSideInset, b.size.height);
  infoLabel_->setFrame(inset);
  dateLabel_->setFrame(inset);
}
