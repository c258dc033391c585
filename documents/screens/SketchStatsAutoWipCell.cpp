// The construction row. The flow runs over the content view's subviews, so
// the cell takes the standard label and image view out of it: this row
// never shows them.
#include "documents/screens/SketchStatsAutoWipCell.h"

#include <algorithm>

#include "documents/stats/SketchStats.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

// The order of adding matters: layoutSubviews treats the first subview as the fixed one on the
// left. That is the time-lapse if there are snapshots, otherwise the first reference image or
// brush tip.
SketchStatsAutoWipCell::SketchStatsAutoWipCell(const std::shared_ptr<SketchStats>& stats)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier()) {
  const auto& content = contentView();
  textLabel()->removeFromSuperview();
  imageView()->removeFromSuperview();
  if (!stats) return;
  if (stats->snapshotCount() > 0) {
    const CGSize size = stats->snapshotDisplaySize();
    auto wip = UIImageView::make(CGRectMake(kSnapshotOrigin, kSnapshotOrigin, size.width, size.height));
    stats->snapshotGetAnimatedImage(wip);
    content->addSubview(wip);
  }
  // Reference images at half their display size, brush tips at three quarters.
  auto addEmbed = [&](const std::shared_ptr<UIImage>& image, CGSize size, CGFloat scale) {
    // The origin is a placeholder, but the size is final, as the layout reads it back from the
    // frame: 200 by 100 at 0.5 becomes 100 by 50.
    auto view = UIImageView::make(CGRectMake(0, 0, size.width * scale, size.height * scale));
    view->setImage(image);
    content->addSubview(view);
  };
  for (size_t i = 0; i < stats->imageCount(); ++i) {
    CGSize size = CGSizeZero;
    auto image = stats->imageAtIndex(i, &size);
    addEmbed(image, size, 0.5);
  }
  for (size_t i = 0; i < stats->brushCount(); ++i) {
    CGSize size = CGSizeZero;
    auto image = stats->brushAtIndex(i, &size);
    addEmbed(image, size, 0.75);
  }
}

void SketchStatsAutoWipCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const auto& content = contentView();
  const auto views = content->subviews();
  if (views.empty()) return;
  const CGSize area = content->bounds().size;
  // A first view at 10 and 60 wide ends at 70, so the flow starts at 80, and each new row returns
  // there.
  const CGFloat left = CGRectGetMaxX(views.front()->frame()) + 10;
  CGFloat x = left, y = 10, rowHeight = 0;
  for (size_t i = 1; i < views.size(); ++i) {
    const CGSize s = views[i]->frame().size;
    // With a left edge of 80, an area 320 wide and views of 100 by 50, two fit at 80 and 185; the
    // third would end at 390, so it moves to 80 with y at 65.
    if (x + s.width > area.width) {
      x = left;
      y += rowHeight + kSpacing;
      rowHeight = 0;
    }
    views[i]->setFrame(CGRectMake(x, y, s.width, s.height));
    // Set both ways at each layout, so a hidden view returns when the cell grows. In a height of
    // 84, a 50 high view fits at y 10 but not at 65.
    views[i]->setHidden(y + s.height > area.height);
    rowHeight = std::max(rowHeight, s.height);
    x += s.width + kSpacing;
  }
}
