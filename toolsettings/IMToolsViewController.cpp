#include "toolsettings/IMToolsViewController.h"

#include <algorithm>

#include "canvas/SketchView.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISegmentedControl.h"
#include "toolsettings/ToolTableCell.h"
#include "util/image.h"

namespace {

bool tools_on_pad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

}  // namespace

void IMToolsViewController::viewDidLoad() {
  auto self = std::static_pointer_cast<IMToolsViewController>(shared_from_this());
  // The popover or screen that shows the list gives the background.
  view()->setBackgroundColor(UIColor::clearColor());
  table_ = UITableView::make(view()->bounds());
  table_->setDataSource(self);
  table_->setDelegate(self);
  table_->setRowHeight(kRowHeight);
  selectCurrentTool();
  view()->addSubview(table_);

  segment_ = std::make_shared<UISegmentedControl>();
  std::weak_ptr<UIViewController> weak = sharedController();
  segment_->addTarget(nullptr, [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
    if (auto controller = std::static_pointer_cast<IMToolsViewController>(weak.lock())) controller->blendChanged();
  }, UIControlEventValueChanged);
  view()->addSubview(segment_);
  IMStyle::styleSegment(*segment_);

  if (tools_on_pad()) table_->setScrollEnabled(false);
  table_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  table_->setBackgroundColor(nullptr);
  buildSegments();
  viewDidLayoutSubviews();
}

void IMToolsViewController::buildSegments() {
  const bool advanced = NSUserDefaults::standardUserDefaults()->boolForKey(kAdvancedBlendsKey);
  std::vector<const char*> titles{"Over", "On", "Erase"};
  if (advanced) titles.insert(titles.end(), {"Screen", "Multiply", "Overlay"});
  for (const char* title : titles)
    segment_->insertSegmentWithTitle(NSLocalizedString(title, ""), segment_->numberOfSegments(), false);
  auto canvas = sketchView();
  segment_->setSelectedSegmentIndex(canvas ? segmentForBlend(canvas->toolBlend()) : UISegmentedControlNoSegment);
}

long IMToolsViewController::segmentForBlend(int blend) const {
  auto it = std::find(kSegmentBlends.begin(), kSegmentBlends.end(), blend);
  const long index = it == kSegmentBlends.end() ? UISegmentedControlNoSegment : long(it - kSegmentBlends.begin());
  // A blend chosen while the advanced blends were on has no segment now.
  const long shown = segment_ ? long(segment_->numberOfSegments()) : 0;
  return index < shown ? index : UISegmentedControlNoSegment;
}

void IMToolsViewController::selectCurrentTool() {
  auto canvas = sketchView();
  if (!canvas || canvas->tool() < 0 || canvas->tool() >= kToolRows) return;
  table_->selectRowAtIndexPath({0, long(canvas->tool())}, false, UITableViewScrollPositionMiddle);
}

void IMToolsViewController::viewWillAppear(bool) { selectCurrentTool(); }

// The segments sit 10 points above the bottom (20 on a phone from version
// 13, above the home indicator), the table fills the rest.
void IMToolsViewController::viewDidLayoutSubviews() {
  if (!table_ || !segment_) return;
  const CGRect bounds = view()->bounds();
  const CGFloat w = bounds.size.width;
  CGFloat h = bounds.size.height;
  if (UIDevice::currentDevice()->systemVersionValue() >= 13 && !tools_on_pad()) h -= 10;
  segment_->sizeToFit();
  const CGFloat s = segment_->frame().size.height;
  segment_->setFrame(CGRectMake(10, h - 10 - s, w - 20, s));
  table_->setFrame(CGRectMake(10, 0, w - 20, h - 10 - s));
}

void IMToolsViewController::blendChanged() {
  const long index = segment_->selectedSegmentIndex();
  if (index < 0 || index >= long(kSegmentBlends.size())) return;
  if (auto canvas = sketchView()) canvas->setToolBlend(kSegmentBlends[size_t(index)]);
}

std::shared_ptr<UITableViewCell> IMToolsViewController::cellForRowAtIndexPath(UITableView& table,
                                                                              NSIndexPath indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(ToolTableCell::kReuseIdentifier);
  if (!cell) cell = ToolTableCell::make();
  cell->setBackgroundColor(UIColor::clearColor());
  const long tool = indexPath.row;

  auto label = cell->textLabel();
  label->setText(SketchView::brushLocalizedName(tool));
  label->setAdjustsFontSizeToFitWidth(true);
  label->setLineBreakMode(NSLineBreakByClipping);
  label->setNumberOfLines(1);
  IMStyle::styleLabel(*label);

  auto selected = UIView::make();
  selected->setBackgroundColor(IMStyle::color(kIMStyleSelection));
  cell->setSelectedBackgroundView(selected);

  auto icon = UIImage::imageNamed(SketchView::brushIconName(tool));
  auto text = IMStyle::color(kIMStyleTextColor), accent = IMStyle::color(kIMStyleBtnAccentColor);
  auto image = cell->imageView();
  image->setContentMode(UIViewContentModeCenter);
  image->setImage(icon ? image_tinted_with_color(icon, text) : nullptr);
  image->setHighlightedImage(icon && !text->isEqual(*accent) ? image_tinted_with_color(icon, accent) : nullptr);
  return cell;
}

void IMToolsViewController::didSelectRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
  auto canvas = sketchView();
  if (!canvas) return;
  canvas->setTool(indexPath.row);
  if (auto d = delegate()) d->toolSelected(long(canvas->tool()));
}
