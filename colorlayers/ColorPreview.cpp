// The preview is a plain view: its background shows the colour.
#include "colorlayers/ColorPreview.h"

#include "colorlayers/ColorHelpers.h"
#include "platform/uikit/UIColor.h"

ColorPreview::ColorPreview(CGRect frame) : UIView(frame) {
  layer()->setCornerRadius(4);
  layer()->setBorderWidth(1);
  layer()->setBorderColor(UIColor::colorWithWhite(1.0 / 3, 1)->CGColor());
  setClipsToBounds(true);
}

void ColorPreview::setColor(std::shared_ptr<UIColor> color) {
  color_ = std::move(color);
  if (color_) setBackgroundColor(color_opaque(*color_));
}

void ColorPreview::touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  if (auto d = delegate()) d->colorPreviewWasTapped(std::static_pointer_cast<ColorPreview>(sharedView()));
}
