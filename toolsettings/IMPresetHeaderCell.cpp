// The preset grid's header. Layout places the tag icon and label on the
// left and the layout button on the right; the sort control is centred,
// or squeezed between them when the tag's name is long.
#include "toolsettings/IMPresetHeaderCell.h"

#include <algorithm>

#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIViewController.h"
#include "toolsettings/IMParamsEnumTableViewController.h"
#include "util/image.h"

IMPresetHeaderCell::IMPresetHeaderCell(CGRect frame) : UICollectionReusableView(kReuseIdentifier, frame) {
  setBackgroundColor(nullptr);
  segment_ = std::make_shared<UISegmentedControl>(
      std::vector<std::string>{NSLocalizedString("Name", ""), NSLocalizedString("Recent", "")});
  IMStyle::styleSegment(*segment_);
  segment_->setSelectedSegmentIndex(0);
  layoutButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  tagButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  tagButton_->setImage(image_tinted_with_color(UIImage::imageNamed("params_tags"), IMStyle::color("$text-color")),
                       UIControlStateNormal);
  tagLabel_ = UILabel::make();
  tagLabel_->setFont(UIFont::fontWithName(IMStyle::defaultFontFace(), 13));
  IMStyle::styleLabel(*tagLabel_);
  tagLabel_->setText(NSLocalizedString("all", ""));
  tagLabel_->setUserInteractionEnabled(true);
  updateLayoutButton();
}

std::shared_ptr<IMPresetHeaderCell> IMPresetHeaderCell::make(CGRect frame) {
  auto cell = std::make_shared<IMPresetHeaderCell>(frame);
  for (const std::shared_ptr<UIView>& v :
       {std::static_pointer_cast<UIView>(cell->segment_), std::static_pointer_cast<UIView>(cell->layoutButton_),
        std::static_pointer_cast<UIView>(cell->tagButton_), std::static_pointer_cast<UIView>(cell->tagLabel_)})
    cell->addSubview(v);
  std::weak_ptr<IMPresetHeaderCell> weak = cell;
  cell->segment_->addTarget(
      cell,
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        auto self = weak.lock();
        if (!self) return;
        self->sort_ = static_cast<int>(self->segment_->selectedSegmentIndex());
        if (self->sortBlock_) self->sortBlock_(self->sort_);
      },
      UIControlEventValueChanged);
  cell->layoutButton_->addTarget(
      cell,
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto self = weak.lock()) self->toggleLayout();
      },
      UIControlEventTouchUpInside);
  cell->tagButton_->addTarget(
      cell,
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto self = weak.lock()) self->showTagPicker();
      },
      UIControlEventTouchUpInside);
  cell->tagLabel_->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(cell, [weak](UIGestureRecognizer&) {
    if (auto self = weak.lock()) self->showTagPicker();
  }));
  return cell;
}

void IMPresetHeaderCell::setLayout(int layout) {
  layout_ = layout;
  updateLayoutButton();
}

void IMPresetHeaderCell::setSort(int sort) {
  sort_ = sort;
  segment_->setSelectedSegmentIndex(sort);
}

void IMPresetHeaderCell::setTagName(std::optional<std::string> name) {
  tagName_ = std::move(name);
  tagLabel_->setText(tagName_ ? *tagName_ : NSLocalizedString("all", ""));
  setNeedsLayout();
}

void IMPresetHeaderCell::updateLayoutButton() {
  const char* image = layout_ != 0 ? "icon_presetGrid.png" : "icon_list.png";
  layoutButton_->setImage(image_tinted_with_color(UIImage::imageNamed(image), IMStyle::color("$text-color")),
                          UIControlStateNormal);
}

void IMPresetHeaderCell::toggleLayout() {
  layout_ = layout_ == 0 ? 1 : 0;
  updateLayoutButton();
  if (layoutBlock_) layoutBlock_(layout_);
}

void IMPresetHeaderCell::showTagPicker() {
  NSAny names = NSAny::array(), values = NSAny::array();
  uint64_t selected = 0;
  for (size_t i = 0; i < tags_.size(); ++i) {
    names.addObject(tags_[i]);
    values.addObject(NSAny(static_cast<uint64_t>(i)));
    if (tagName_ && *tagName_ == tags_[i]) selected = i;  // the last equal tag
  }
  auto picker = IMParamsEnumTableViewController::initWithNames(names, values);
  picker->setModalPresentationStyle(UIModalPresentationPopover);
  picker->setPreferredContentSize(CGSizeMake(200, 300));
  auto popover = picker->popoverPresentationController();
  popover->setSourceView(tagLabel_);
  popover->setSourceRect(tagLabel_->bounds());
  popover->setPermittedArrowDirections(UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight);
  IMStyle::stylePopoverController(*popover);
  picker->setSelectedValue(selected);
  std::weak_ptr<IMPresetHeaderCell> weak = std::static_pointer_cast<IMPresetHeaderCell>(sharedView());
  picker->setSelectionChangedBlock([weak](uint64_t value) {
    if (auto self = weak.lock()) self->chooseTag(value);
  });
  std::shared_ptr<UIViewController> presenter;
  for (auto r = nextResponder(); r && !presenter; r = r->nextResponder())
    presenter = std::dynamic_pointer_cast<UIViewController>(r);
  tagPicker_ = picker;
  if (presenter) presenter->presentViewController(picker, true);
}

void IMPresetHeaderCell::chooseTag(uint64_t index) {
  if (tagPicker_) tagPicker_->dismissViewControllerAnimated(true);
  if (index >= tags_.size()) return;
  const std::string tag = tags_[index];
  setTagName(tag);
  if (tagBlock_) tagBlock_(tag);
}

void IMPresetHeaderCell::layoutSubviews() {
  UICollectionReusableView::layoutSubviews();
  const CGRect b = bounds();
  const CGFloat midY = CGRectGetMidY(b);
  segment_->sizeToFit();
  const CGSize s = segment_->frame().size;
  const CGFloat h = s.height;
  CGRect seg = CGRectMake(CGRectGetMidX(b) - s.width / 2, midY - h / 2, s.width, h);
  layoutButton_->setFrame(CGRectMake(b.size.width - 10 - h, midY - h / 2, h, h));
  tagButton_->setFrame(CGRectMake(10, midY - h / 2, h, h));
  tagLabel_->sizeToFit();
  CGRect label = CGRectMake(h + 10, midY - h / 2, tagLabel_->frame().size.width, h);
  if (CGRectGetMaxX(label) > seg.origin.x) {
    const CGFloat left = CGRectGetMaxX(label), right = layoutButton_->frame().origin.x - 5;
    if (right - left >= s.width) {
      seg.origin.x = left + (right - left - s.width) / 2;
    } else {
      seg.origin.x = right - s.width;
      label.size.width = std::max<CGFloat>(0, seg.origin.x - label.origin.x);
    }
  }
  segment_->setFrame(seg);
  tagLabel_->setFrame(label);
}
