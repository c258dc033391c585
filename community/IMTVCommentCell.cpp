// The avatar is made after the cell (it loads through a weak reference to
// itself), so initWithStyle is the way to make a cell.
#include "community/IMTVCommentCell.h"

#include <algorithm>
#include <limits>

#include "community/IMTVAvatar.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"

// Leaves avatar_ null and adds no subviews; initWithStyle does both.
IMTVCommentCell::IMTVCommentCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier) {
  userLabel_ = UILabel::make();
  userLabel_->setFont(UIFont::boldSystemFontOfSize(15));
  textLabel()->setFont(UIFont::systemFontOfSize(16));
  textLabel()->setLineBreakMode(NSLineBreakByWordWrapping);
  textLabel()->setNumberOfLines(0);
}

std::shared_ptr<IMTVCommentCell> IMTVCommentCell::initWithStyle(UITableViewCellStyle style,
                                                                const std::string& reuseIdentifier) {
  auto cell = std::make_shared<IMTVCommentCell>(style, reuseIdentifier);
  cell->avatar_ = IMTVAvatar::initWithFrame(CGRectMake(4, 4, 40, 40));
  cell->contentView()->addSubview(cell->avatar_);
  cell->contentView()->addSubview(cell->userLabel_);
  return cell;
}

// The base class lays out first because it may place the text label itself; the frames set
// afterwards win.
void IMTVCommentCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGFloat w = contentView()->bounds().size.width;
  if (avatar_) avatar_->setFrame(CGRectMake(4, 4, 40, 40));
  // The text column starts at 48: the avatar's left margin of 4, its width of 40 and a gap of 4.
  userLabel_->setFrame(CGRectMake(48, 6, w - 8 - 30, 18));
  auto text = textLabel();
  text->setNumberOfLines(0);
  text->setLineBreakMode(NSLineBreakByWordWrapping);
  // A content width of 320 gives 264, so the comment ends at 312, 8 points short of the edge.
  const CGFloat width = w - 16 - 40;
  // The unlimited height lets the label report the full height of the wrapped text, which becomes
  // its frame's height.
  const CGSize fit = text->sizeThatFits(CGSizeMake(width, std::numeric_limits<CGFloat>::max()));
  text->setFrame(CGRectMake(48, 24, std::min(fit.width, width), fit.height));
}
