// The bubble keeps its label inset on every side; sizing asks the label.
#include "live/SkChatBubble.h"

#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIColor.h"

// Shows a short text in a rounded grey box: the parent asks for a fitting size and sets the frame,
// and the layout pass then places the label inside the inset.
SkChatBubble::SkChatBubble(const std::string& text)
    : UIView(CGRectMake(0, 0, 200, 32)), label_(UILabel::make(CGRectMake(0, 0, 200, 32))) {
  label_->setText(text);
  label_->sizeToFit();
  setBackgroundColor(UIColor::colorWithWhite(2.0 / 3.0, 1));  // light grey
  layer()->setCornerRadius(10);
}

std::shared_ptr<SkChatBubble> SkChatBubble::make(const std::string& text) {
  auto bubble = std::make_shared<SkChatBubble>(text);
  bubble->addSubview(bubble->label_);
  return bubble;
}

CGSize SkChatBubble::sizeThatFits(CGSize size) const {
  // Only the width is narrowed before the label is asked, so the result can exceed the height
  // passed in. A label fit of 80 x 20 gives a bubble of 100 x 40.
  const CGSize l = label_->sizeThatFits(CGSizeMake(size.width - 2 * inset, size.height));
  return CGSizeMake(l.width + 2 * inset, l.height + 2 * inset);
}

void SkChatBubble::sizeToFit() {
  label_->sizeToFit();
  const CGSize l = label_->frame().size;
  setBounds(CGRectMake(0, 0, l.width + 2 * inset, l.height + 2 * inset));
}

void SkChatBubble::layoutSubviews() {
  UIView::layoutSubviews();
  const CGSize s = bounds().size;
  label_->setFrame(CGRectMake(inset, inset, s.width - 2 * inset, s.height - 2 * inset));
}
