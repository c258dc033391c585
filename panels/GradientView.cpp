#include "panels/GradientView.h"

#include "platform/uikit/UIColor.h"

GradientView::GradientView(CGRect frame) : UIView(frame) { setStyle(0); }

GradientView::GradientView(const std::vector<std::shared_ptr<UIColor>>& colors, const std::vector<CGFloat>& locations)
    : UIView(CGRectZero), locations_(locations) {
  setBackgroundColor(UIColor::whiteColor());
  for (auto& c : colors) {
    CGFloat r = 0, g = 0, b = 0, a = 0;
    if (c) c->getRed(&r, &g, &b, &a);
    components_.insert(components_.end(), {r, g, b, a});
  }
}

void GradientView::setStyle(int32_t s) {
  style_ = s;
  setBackgroundColor(UIColor::whiteColor());
}
