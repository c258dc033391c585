// The sort row: both views are sized to fit at each layout, the control
// centred in the content and the label placed by the control's centre.
#include "toolsettings/IMPresetSortCell.h"

#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISegmentedControl.h"

IMPresetSortCell::IMPresetSortCell(const std::vector<std::string>& titles, long current, SortBlock block)
    : UITableViewCell(UITableViewCellStyleDefault, ""), block_(std::move(block)) {
  setBackgroundColor(UIColor::clearColor());
  textLabel()->setText(NSLocalizedString("Sort by", ""));
  textLabel()->setFont(UIFont::systemFontOfSize(13));
  IMStyle::styleLabel(*textLabel());
  setSelectionStyle(UITableViewCellSelectionStyleNone);
  segment_ = std::make_shared<UISegmentedControl>(titles);
  IMStyle::styleSegment(*segment_);
  segment_->setSelectedSegmentIndex(current);
}

std::shared_ptr<IMPresetSortCell> IMPresetSortCell::make(const std::vector<std::string>& titles, long current,
                                                         SortBlock block) {
  auto cell = std::make_shared<IMPresetSortCell>(titles, current, std::move(block));
  cell->addSubview(cell->segment_);  // directly in the cell, not its content view
  std::weak_ptr<IMPresetSortCell> weak = cell;
  cell->segment_->addTarget(
      cell,
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        auto self = weak.lock();
        if (self && self->block_) self->block_(self->segment_->selectedSegmentIndex());
      },
      UIControlEventValueChanged);
  return cell;
}

void IMPresetSortCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGRect content = contentView()->frame();
  const CGPoint centre = CGPointMake(CGRectGetMidX(content), CGRectGetMidY(content));
  segment_->sizeToFit();
  const CGSize s = segment_->frame().size;
  segment_->setFrame(CGRectMake(centre.x - s.width / 2, centre.y - s.height / 2, s.width, s.height));
  textLabel()->sizeToFit();
  const CGSize l = textLabel()->frame().size;
  const CGFloat labelCentre = centre.x - s.width / 2 - l.width / 2 - l.height / 2;
  // The label lives in the content view.
  textLabel()->setFrame(CGRectMake(labelCentre - l.width / 2 - content.origin.x,
                                   centre.y - l.height / 2 - content.origin.y, l.width, l.height));
}
