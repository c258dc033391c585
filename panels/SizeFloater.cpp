#include "panels/SizeFloater.h"

#include "brushes/settings/BrushSettingsBase.h"
#include "panels/IMStyle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UISlider.h"

SizeFloater::SizeFloater()
    : UIView(CGRectMake(0, 0, 320, kHeight)),
      sizeSlider_(std::make_shared<UISlider>()),
      opacitySlider_(std::make_shared<UISlider>()) {
  auto bg = IMStyle::color(kIMStyleBodyBg);
  setBackgroundColor(bg ? bg->colorWithAlphaComponent(0.85) : nullptr);
  opacitySlider_->setMinimumValue(0);
  opacitySlider_->setMaximumValue(1);
  refresh();
}

std::shared_ptr<SizeFloater> SizeFloater::make() {
  auto floater = std::make_shared<SizeFloater>();
  floater->wire();
  return floater;
}

// Subviews and the sliders' actions need the floater shared first.
void SizeFloater::wire() {
  addSubview(sizeSlider_);
  addSubview(opacitySlider_);
  sizeSlider_->addTarget(
      sharedView(),
      [](UIControl& control, const std::shared_ptr<UIEvent>&) {
        if (auto settings = BrushSettingsBase::sharedInstance())
          settings->setSize(static_cast<UISlider&>(control).value());
      },
      UIControlEventValueChanged);
  opacitySlider_->addTarget(
      sharedView(),
      [](UIControl& control, const std::shared_ptr<UIEvent>&) {
        if (auto settings = BrushSettingsBase::sharedInstance())
          settings->setOpacity(static_cast<UISlider&>(control).value());
      },
      UIControlEventValueChanged);
}

void SizeFloater::refresh() {
  auto settings = BrushSettingsBase::sharedInstance();
  if (!settings) return;
  sizeSlider_->setMinimumValue(settings->sizeMin());
  sizeSlider_->setMaximumValue(settings->sizeMax());
  sizeSlider_->setValue(settings->size());
  opacitySlider_->setValue(settings->opacity());
}

void SizeFloater::resize() {
  auto parent = superview();
  if (!parent) return;
  const CGSize s = parent->bounds().size;
  setFrame(CGRectMake(0, s.height - kHeight, s.width, kHeight));
  refresh();
  setNeedsLayout();
}

void SizeFloater::layoutSubviews() {
  UIView::layoutSubviews();
  const CGSize s = bounds().size;
  const CGFloat w = (s.width - 3 * kMargin) / 2;
  sizeSlider_->setFrame(CGRectMake(kMargin, 0, w, s.height));
  opacitySlider_->setFrame(CGRectMake(2 * kMargin + w, 0, w, s.height));
}
