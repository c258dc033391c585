// Fixed frames at the left, the preview and bar stretched to 10 points from
// the right edge, the badge sized to its text each layout.
#include "community/BrushDownloadCell.h"

#include <algorithm>

#include "panels/IMStyle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIProgressView.h"

BrushDownloadCell::BrushDownloadCell() : UITableViewCell(UITableViewCellStyleDefault, kIdentifier) {
  imageShape_ = UIImageView::make(CGRectMake(10, 4, 36, 36));
  label_ = UILabel::make(CGRectMake(52, 2, 200, 25));
  label_->setFont(UIFont::systemFontOfSize(14));
  sublabel_ = UILabel::make(CGRectMake(52, 24, 100, 15));
  sublabel_->setFont(UIFont::systemFontOfSize(10));
  // The preview, the bar and the badge get no frame here; layoutSubviews sets theirs from the
  // current width.
  imagePreview_ = UIImageView::make();
  imagePreview_->setBackgroundColor(UIColor::whiteColor());
  progress_ = std::make_shared<UIProgressView>();
  downloadLabel_ = UILabel::make();
  downloadLabel_->setFont(UIFont::systemFontOfSize(10));
  downloadLabel_->setTextAlignment(NSTextAlignmentCenter);
  downloadLabel_->setAlpha(0.5);
  for (UILabel* l : {label_.get(), sublabel_.get(), downloadLabel_.get()}) IMStyle::styleLabel(*l);
  // Later subviews lie in front. The bar's frame starts at y 30, inside the preview's 4 to 40, and
  // the badge overlaps the preview's right end, so both must be added after it.
  for (const std::shared_ptr<UIView>& v : std::initializer_list<std::shared_ptr<UIView>>{
           imageShape_, label_, sublabel_, imagePreview_, progress_, downloadLabel_})
    contentView()->addSubview(v);
}

std::shared_ptr<BrushDownloadCell> BrushDownloadCell::make() { return std::make_shared<BrushDownloadCell>(); }

void BrushDownloadCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGRect bounds = contentView()->bounds();
  // Despite its name this is a width: 320 points leave 320 - 10 - 152 = 158. Below 162 points it
  // would turn negative, hence the clamp to 0.
  const CGFloat right = std::max<CGFloat>(0, bounds.size.width - 10 - 152);
  imagePreview_->setFrame(CGRectMake(152, 4, right, 36));
  progress_->setFrame(CGRectMake(152, 30, right, 10));
  downloadLabel_->setHidden(downloadLabel_->text().empty());
  const CGSize text = downloadLabel_->sizeThatFits(bounds.size);
  // The text gets 4 points of padding at each side and 2 above and below. A 30 by 12 text in a 320
  // by 44 row makes a 38 by 16 badge at x 272, y 14.
  const CGFloat width = text.width + 8, height = text.height + 4;
  downloadLabel_->setFrame(
      CGRectMake(bounds.size.width - 10 - width, (bounds.size.height - height) / 2, width, height));
}
