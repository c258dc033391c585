// The custom form of the new-canvas dialog: units, width, height, DPI (not
// in pixels), in resize mode the resample filter and "Constrain
// Proportions", then the layer count and the Create (Resize) button. Rows
// are placed by hand: labels right-aligned in a column as wide as the
// widest, unit suffixes at the right margin, fields between.
#include <algorithm>
#include <cstdio>

#include "gallery/NewSketchViewController2.h"
#include "panels/IMButton.h"
#include "panels/IMStyle.h"
#include "panels/IMTextField.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISwitch.h"

namespace {

// Rebuilds the whole form from the controller's current state. updateCustom empties the container,
// creates fresh controls, fills them from the unit, size, DPI and filter members, and then lays
// them out row by row down a running y. The controls' blocks call back into onUnitsChanged,
// onFilter, onConstrain and onCreate. Since the old fields are discarded, text typed into them
// survives only if it reached those members first.
constexpr CGFloat kFormFieldHeight = 34;

std::shared_ptr<UILabel> formLabel(const std::string& text, NSTextAlignment alignment = NSTextAlignmentRight) {
  auto label = UILabel::make();
  label->setText(NSLocalizedString(text, ""));
  label->setTextAlignment(alignment);
  IMStyle::styleLabel(*label);
  return label;
}

CGFloat fitWidth(const std::shared_ptr<UILabel>& label) { return label->sizeThatFits({1000, kFormFieldHeight}).width; }

}  // namespace

// The form lives in a different scroll view in each mode. updateCustom casts the result back to
// UIScrollView, so both must stay scroll views.
std::shared_ptr<UIView> NewSketchViewController2::formContainer() const {
  return resizeMode_ ? std::static_pointer_cast<UIView>(outerScrollView_) : std::static_pointer_cast<UIView>(scrollView_);
}

void NewSketchViewController2::updateCustom() {
  auto container = formContainer();
  if (!container) return;
  // Iterates over a copy of the list, since removing a view changes the container's own.
  for (auto views = container->subviews(); const auto& v : views) v->removeFromSuperview();
  // Cropping to the selection makes the selection the new size, so its measures are shown in place
  // of the resolution.
  const CGSize shown = resizeMode_ && resizeFilter_ == kFilterCropToSelection ? selectionSize_ : resolution_;
  const bool pixels = unit_ == kPixels;
  std::weak_ptr<NewSketchViewController2> weak = self();
  auto target = self();

  unitLabel_ = formLabel("Units");
  unitSegment_ = std::make_shared<UISegmentedControl>(std::vector<std::string>{
      NSLocalizedString("pixels", ""), NSLocalizedString("inches", ""), NSLocalizedString("millimeters", "")});
  IMStyle::styleSegment(*unitSegment_);
  // The unit's value doubles as the segment index, so the titles above must stay in the order of
  // the unit constants.
  unitSegment_->setSelectedSegmentIndex(unit_);
  unitSegment_->addTarget(
      target, [weak](UIControl&, const std::shared_ptr<UIEvent>&) { if (auto d = weak.lock()) d->onUnitsChanged(); },
      UIControlEventValueChanged);
  char text[64];
  // %g prints up to six significant digits and drops trailing zeros: 8.5 stays 8.5, and 2048 gets
  // no decimal point.
  std::snprintf(text, sizeof text, "%g", pixelsToUnits(shown.width));
  widthLabel_ = formLabel("Width");
  widthEdit_ = makeField(text);
  widthSubLabel_ = formLabel(unitSuffix(), NSTextAlignmentLeft);
  std::snprintf(text, sizeof text, "%g", pixelsToUnits(shown.height));
  heightLabel_ = formLabel("Height");
  heightEdit_ = makeField(text);
  heightSubLabel_ = formLabel(unitSuffix(), NSTextAlignmentLeft);
  // Cleared first because a null control is how the layout below tells that a row is absent; a
  // pointer left from an earlier build would bring the old row back.
  dpiLabel_ = dpiSubLabel_ = nullptr;
  dpiEdit_ = nullptr;
  if (!pixels) {
    std::snprintf(text, sizeof text, "%g", dpi_);
    dpiLabel_ = formLabel("DPI");
    dpiEdit_ = makeField(text);
    // The empty suffix matters only by being there: it makes row use the narrower width, so the
    // DPI field lines up with width and height.
    dpiSubLabel_ = formLabel("", NSTextAlignmentLeft);
  }
  filterLabel_ = constrainLabel_ = nullptr;
  filterButton_ = nullptr;
  constrainSwitch_ = nullptr;
  if (resizeMode_) {
    filterLabel_ = formLabel("Resample");
    filterButton_ = IMButton::make();
    filterButton_->setTitle(NSLocalizedString(filterNames()[static_cast<size_t>(resizeFilter_)], ""),
                            UIControlStateNormal);
    filterButton_->addTarget(
        target, [weak](UIControl&, const std::shared_ptr<UIEvent>&) { if (auto d = weak.lock()) d->onFilter(); },
        UIControlEventTouchUpInside);
    constrainSwitch_ = std::make_shared<UISwitch>();
    IMStyle::styleSwitch(*constrainSwitch_);
    constrainSwitch_->setOn(resizeConstrain_);
    constrainSwitch_->addTarget(
        target, [weak](UIControl&, const std::shared_ptr<UIEvent>&) { if (auto d = weak.lock()) d->onConstrain(); },
        UIControlEventValueChanged);
    constrainLabel_ = formLabel("Constrain Proportions", NSTextAlignmentLeft);
  }
  maxLayersLabel_ = formLabel("", NSTextAlignmentCenter);
  maxLayersLabel_->setAlpha(0.75);
  createButton_ = IMButton::make();
  createButton_->setTinted(true);
  createButton_->setTitle(NSLocalizedString(resizeMode_ ? "Resize" : "Create", ""), UIControlStateNormal);
  createButton_->addTarget(
      target, [weak](UIControl&, const std::shared_ptr<UIEvent>&) { if (auto d = weak.lock()) d->onCreate(); },
      UIControlEventTouchUpInside);

  // Placing.
  const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  const CGFloat margin = pad ? 50 : 10, width = container->bounds().size.width;
  CGFloat labelColumn = 0;
  for (const auto& l : {unitLabel_, widthLabel_, heightLabel_, dpiLabel_, filterLabel_})
    if (l) labelColumn = std::max(labelColumn, fitWidth(l));
  const CGFloat suffixColumn = std::max(fitWidth(widthSubLabel_), fitWidth(formLabel("mm")));
  const CGFloat fieldX = margin + labelColumn + 10;
  // With width 540, margin 50, a label column of 80 and a suffix column of 30, fieldX is 140,
  // fieldW 310 and wideW 350: the field ends at 450 and the suffix starts at 460. A container that
  // is too narrow gives 0, not a negative width.
  const CGFloat fieldW = std::max<CGFloat>(0, width - margin - suffixColumn - 10 - fieldX);
  const CGFloat wideW = std::max<CGFloat>(0, width - margin - fieldX);
  CGFloat y = margin + 25;
  auto row = [&](const std::shared_ptr<UILabel>& label, const std::shared_ptr<UIView>& field,
                 const std::shared_ptr<UILabel>& suffix) {
    if (label) label->setFrame(CGRectMake(margin, y, labelColumn, kFormFieldHeight));
    field->setFrame(CGRectMake(fieldX, y, suffix ? fieldW : wideW, kFormFieldHeight));
    if (suffix) suffix->setFrame(CGRectMake(width - margin - suffixColumn, y, suffixColumn, kFormFieldHeight));
    for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{label, field, suffix})
      if (v) container->addSubview(v);
    y += kFormFieldHeight + 10;
  };
  row(unitLabel_, unitSegment_, nullptr);
  row(widthLabel_, widthEdit_, widthSubLabel_);
  row(heightLabel_, heightEdit_, heightSubLabel_);
  if (dpiEdit_) row(dpiLabel_, dpiEdit_, dpiSubLabel_);
  if (resizeMode_) {
    row(filterLabel_, filterButton_, nullptr);
    // The switch keeps its natural size and is centred in the row: at 31 high it sits 1.5 below
    // the row's top. row would stretch it, so this row is placed by hand and advances y itself.
    const CGSize s = constrainSwitch_->sizeThatFits({wideW, kFormFieldHeight});
    constrainSwitch_->setFrame(CGRectMake(fieldX, y + (kFormFieldHeight - s.height) / 2, s.width, s.height));
    constrainLabel_->setFrame(CGRectMake(fieldX + s.width + 10, y, std::max<CGFloat>(0, wideW - s.width - 10),
                                         kFormFieldHeight));
    container->addSubview(constrainSwitch_);
    container->addSubview(constrainLabel_);
    y += kFormFieldHeight + 10;
  }
  maxLayersLabel_->setFrame(CGRectMake(margin, y, std::max<CGFloat>(0, width - 2 * margin), kFormFieldHeight));
  createButton_->setFrame(CGRectMake(margin, CGRectGetMaxY(maxLayersLabel_->frame()) + 50,
                                     std::max<CGFloat>(0, width - 2 * margin), 44));
  container->addSubview(maxLayersLabel_);
  container->addSubview(createButton_);
  updateMaxLayers();
  auto scroll = std::static_pointer_cast<UIScrollView>(container);
  // On a pad in pixels, outside resize mode, three rows put the layer label at 207 and the button
  // from 291 to 335, so the content is 385 high and scrolls when the view is shorter.
  scroll->setContentSize({width, CGRectGetMaxY(createButton_->frame()) + margin});
}
