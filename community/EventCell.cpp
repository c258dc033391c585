// Layout follows the labels' one-line text sizes, so the badge fits its
// number and the title is centred vertically.
#include "community/EventCell.h"

#include "panels/IMStyle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

// Builds the row once and places it on each layout pass. The constructor styles the two labels and
// adds the three subviews to the content view; layoutSubviews then sets their frames from the
// row's bounds and the texts of that moment.
EventCell::EventCell(const std::string& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  label_ = UILabel::make();
  label_->setTextAlignment(NSTextAlignmentLeft);
  label_->setFont(UIFont::boldSystemFontOfSize(18));
  label_->setBackgroundColor(UIColor::clearColor());
  label_->setOpaque(false);
  label_->setClearsContextBeforeDrawing(true);
  IMStyle::styleLabel(*label_);
  countLabel_ = UILabel::make();
  countLabel_->setTextAlignment(NSTextAlignmentCenter);
  countLabel_->setFont(UIFont::systemFontOfSize(12));
  IMStyle::styleLabel(*countLabel_);
  // These follow styleLabel so that the badge's own colours are the last ones set.
  countLabel_->setBackgroundColor(IMStyle::color("$btn-default-bg"));
  countLabel_->setTextColor(IMStyle::color("$btn-default-color"));
  countLabel_->setAlpha(0.5);
  image_ = UIImageView::make(CGRectMake(0, 0, 36, 36));
  contentView()->addSubview(label_);
  contentView()->addSubview(countLabel_);
  contentView()->addSubview(image_);
}

void EventCell::layoutSubviews() {
  // The base class goes first, since it sizes the content view whose bounds are read next.
  UITableViewCell::layoutSubviews();
  const CGRect b = contentView()->bounds();
  const CGFloat w = b.size.width, h = b.size.height;
  image_->setFrame(CGRectMake(0, 0, h, h));
  const CGFloat t = label_->textRectForBounds(b, 1).size.height;
  label_->setFrame(CGRectMake(b.origin.x + 52, (h - t) / 2, 200, t));
  // An empty text has no rectangle.
  const CGSize count = countLabel_->text().empty() ? CGSizeZero : countLabel_->sizeThatFits(b.size);
  countLabel_->setHidden(count.width == 0);
  if (count.width > 0) {
    // The badge is 8 wider and 4 taller than its text and ends 6 points from the right edge: a
    // text 20 wide in a row of 320 gives x 286, width 28, right edge 314.
    countLabel_->setFrame(CGRectMake(w - count.width - 10 - 4, h / 2 - count.height / 2 - 2, count.width + 8,
                                     count.height + 4));
  }
}
