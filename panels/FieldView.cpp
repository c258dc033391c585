#include "panels/FieldView.h"

#include "panels/IMStyle.h"

FieldView::FieldView(CGRect frame) : UIView(frame) { setBackgroundColor(IMStyle::color(kIMStyleBtnDefaultBg)); }

void FieldView::layoutSubviews() {
  UIView::layoutSubviews();
  setNeedsDisplay();
}
