// The preset face's views: the preview strip on top, then the size and
// opacity rows (value label and slider each), then the preset list. A
// subclass may replace or lay them out again; the panel reaches them only
// through its properties.
#include "panels/IMStyle.h"
#include "panels/IMSuperSlider.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "toolsettings/BrushPresetSettingsPanel.h"
#include "toolsettings/IMBrushPreview.h"
#include "toolsettings/PresetListOrder.h"

namespace {

constexpr CGFloat kPreviewHeight = 100;
// One row's height. Size and opacity take two rows, 72 points, and both loadView and layOutFace
// start the list below them.
constexpr CGFloat kRowHeight = 36;
constexpr CGFloat kLabelWidth = 56;

// The value labels are buttons, which is why updateLabels sets their titles per control state.
std::shared_ptr<UIButton> preset_value_label() {
  auto label = UIButton::buttonWithType(UIButtonTypeCustom);
  IMStyle::styleButton(*label);
  label->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  return label;
}

}  // namespace

void BrushPresetSettingsPanel::loadView() {
  // The frames here are provisional, for a 320 by 480 view: the preview takes 100, leaving 380 for
  // the container and, after 72 for the rows, 308 for the list. layOutFace replaces them once the
  // real size is known.
  auto root = UIView::make(CGRectMake(0, 0, 320, 480));
  root->setBackgroundColor(IMStyle::color("$body-bg"));
  setView(root);
  // Goes through the setter so that the model and the base class get the preview too. It must run
  // before brushPreview_ is added to the root below.
  setBrushPreview(IMBrushPreview::make(CGRectMake(0, 0, 320, kPreviewHeight)));
  container_ = UIView::make(CGRectMake(0, kPreviewHeight, 320, 380));
  sizeSection_ = UIView::make(CGRectMake(0, 0, 320, 2 * kRowHeight));
  labelSize_ = preset_value_label();
  labelOpacity_ = preset_value_label();
  sizeSlider_ = IMSuperSlider::make();
  opacitySlider_ = IMSuperSlider::make();
  // Opacity has a fixed range from 0 to 1. The size slider's range comes from the model, in
  // syncUI.
  opacitySlider_->setMinimumValue(0);
  opacitySlider_->setMaximumValue(1);
  // The panel owns the sliders and the sliders own their blocks, so a strong pointer here would
  // keep the panel alive for good.
  std::weak_ptr<UIViewController> weak = sharedController();
  sizeSlider_->addTarget(
      nullptr,
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto panel = std::static_pointer_cast<BrushPresetSettingsPanel>(weak.lock())) panel->sizeChanged();
      },
      UIControlEventValueChanged);
  opacitySlider_->addTarget(
      nullptr,
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto panel = std::static_pointer_cast<BrushPresetSettingsPanel>(weak.lock())) panel->opacityChanged();
      },
      UIControlEventValueChanged);
  for (const std::shared_ptr<UIView>& v : {std::static_pointer_cast<UIView>(labelSize_),
                                           std::static_pointer_cast<UIView>(sizeSlider_),
                                           std::static_pointer_cast<UIView>(labelOpacity_),
                                           std::static_pointer_cast<UIView>(opacitySlider_)})
    sizeSection_->addSubview(v);
  collection_ = UICollectionView::make(CGRectMake(0, 2 * kRowHeight, 320, 380 - 2 * kRowHeight),
                                       std::make_shared<UICollectionViewFlowLayout>());
  container_->addSubview(sizeSection_);
  container_->addSubview(collection_);
  root->addSubview(brushPreview_);
  root->addSubview(container_);
  // The container is what the base class hides when it shows the edit face. The preview is a
  // sibling of it, so it stays visible on both faces.
  setPresetsView(container_);
}

// Lays the face out for the view's size, then the list for its width.
void BrushPresetSettingsPanel::layOutFace() {
  // A layout pass may come before the views exist, and then there is nothing to place.
  if (!container_ || !brushPreview_) return;
  const CGRect b = view()->bounds();
  const CGFloat w = b.size.width;
  // The old width must be read before the frames change; it decides at the end whether the items
  // need new sizes.
  const CGFloat oldWidth = collection_ ? collection_->bounds().size.width : 0;
  brushPreview_->setFrame(CGRectMake(0, 0, w, kPreviewHeight));
  container_->setFrame(CGRectMake(0, kPreviewHeight, w, b.size.height - kPreviewHeight));
  if (sizeSection_) {
    sizeSection_->setFrame(CGRectMake(0, 0, w, 2 * kRowHeight));
    // At width 320 a label spans 4 to 60 and its slider starts at 64 with width 248, ending 8
    // points short of the edge. The size row is at y 0 and the opacity row at 36.
    const std::pair<std::shared_ptr<UIButton>, std::shared_ptr<IMSuperSlider>> rows[] = {
        {labelSize_, sizeSlider_}, {labelOpacity_, opacitySlider_}};
    for (size_t i = 0; i < 2; ++i) {
      const CGFloat y = kRowHeight * static_cast<CGFloat>(i);
      if (rows[i].first) rows[i].first->setFrame(CGRectMake(4, y, kLabelWidth, kRowHeight));
      if (rows[i].second) rows[i].second->setFrame(CGRectMake(kLabelWidth + 8, y, w - kLabelWidth - 16, kRowHeight));
    }
  }
  // Without a size section the list starts at the top of the container.
  const CGFloat top = sizeSection_ ? CGRectGetMaxY(sizeSection_->frame()) : 0;
  if (collection_) {
    collection_->setFrame(CGRectMake(0, top, w, container_->bounds().size.height - top));
    // setLayout reloads the whole list, so it runs only when the width has changed and not on
    // every layout pass.
    if (oldWidth != w) setLayout(layout());
  }
}
