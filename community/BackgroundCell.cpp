// Fixed frames at the left, the bar stretched to 10 points from the right
// edge, the badge sized to its text each layout.
#include "community/BackgroundCell.h"

#include <algorithm>

#include "panels/IMStyle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIProgressView.h"

namespace {

// Takes a level of 0 to 255 and divides by a double, so no fraction is lost: 0xEE is 238 / 255,
// about 0.93.
std::shared_ptr<UIColor> grey(int level) { return UIColor::colorWithWhite(level / 255.0, 1); }

}  // namespace

BackgroundCell::BackgroundCell() : UITableViewCell(UITableViewCellStyleDefault, kIdentifier) {
  image_ = UIImageView::make(CGRectMake(10, 4, 36, 36));
  image_->setBackgroundColor(UIColor::whiteColor());
  label_ = UILabel::make(CGRectMake(52, 2, 200, 25));
  label_->setFont(UIFont::systemFontOfSize(14));
  sublabel_ = UILabel::make(CGRectMake(52, 24, 100, 15));
  sublabel_->setFont(UIFont::systemFontOfSize(10));
  // The bar and the badge get no frame here, since both depend on the row's width; layoutSubviews
  // places them.
  progress_ = std::make_shared<UIProgressView>();
  downloadLabel_ = UILabel::make();
  downloadLabel_->setFont(UIFont::systemFontOfSize(10));
  downloadLabel_->setTextAlignment(NSTextAlignmentCenter);
  for (UILabel* l : {label_.get(), sublabel_.get(), downloadLabel_.get()}) IMStyle::styleLabel(*l);
  // The badge's own colours come after the shared styling loop, so they hold whatever styleLabel
  // sets.
  downloadLabel_->setBackgroundColor(grey(0xEE));
  downloadLabel_->setTextColor(grey(0x22));
  downloadLabel_->setAlpha(0.5);
  // The list's type is spelled out because the pointers differ in type and could not be deduced.
  // The badge is added last and so draws over the bar where they overlap.
  for (const std::shared_ptr<UIView>& v :
       std::initializer_list<std::shared_ptr<UIView>>{image_, label_, sublabel_, progress_, downloadLabel_})
    contentView()->addSubview(v);
}

std::shared_ptr<BackgroundCell> BackgroundCell::make() { return std::make_shared<BackgroundCell>(); }

void BackgroundCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGRect bounds = contentView()->bounds();
  // In a row 340 wide the bar gets 340 - 10 - 152 = 178 points; below 162 the width stops at 0
  // instead of going negative.
  progress_->setFrame(CGRectMake(152, 30, std::max<CGFloat>(0, bounds.size.width - 10 - 152), 10));
  downloadLabel_->setHidden(downloadLabel_->text().empty());
  const CGSize text = downloadLabel_->sizeThatFits(bounds.size);
  // The padding is 4 points at each side and 2 above and below. A text of 30 by 12 in a row of 340
  // by 44 gives a badge of 38 by 16 at x 292, y 14.
  const CGFloat width = text.width + 8, height = text.height + 4;
  downloadLabel_->setFrame(
      CGRectMake(bounds.size.width - 10 - width, (bounds.size.height - height) / 2, width, height));
}
