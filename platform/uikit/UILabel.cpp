#include "platform/uikit/UILabel.h"

#include <algorithm>
#include <cmath>

#include "platform/cg/cg_current_context.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"

NSStringAttributes UITextAttributes(const std::shared_ptr<UIFont>& font, const std::shared_ptr<UIColor>& color,
                                    NSTextAlignment alignment, NSLineBreakMode mode) {
  NSStringAttributes a;
  if (font) a.font = font;
  if (color) a.foregroundColor = color->CGColor();
  a.paragraphStyle.alignment = alignment;
  a.paragraphStyle.lineBreakMode = mode;
  return a;
}

namespace {

NSLineBreakMode singleLineMode(NSLineBreakMode mode) {
  switch (mode) {
    case NSLineBreakByTruncatingHead:
    case NSLineBreakByTruncatingMiddle:
    case NSLineBreakByTruncatingTail: return mode;
    default: return NSLineBreakByClipping;
  }
}

}  // namespace

UILabel::UILabel(CGRect frame) : UIView(frame), textColor_(UIColor::blackColor()) {
  setUserInteractionEnabled(false);
  setOpaque(false);
  setContentMode(UIViewContentModeRedraw);
}

void UILabel::setText(std::string t) {
  text_ = std::move(t);
  setNeedsDisplay();
  invalidateIntrinsicContentSize();
}

std::shared_ptr<UIFont> UILabel::font() const { return font_ ? font_ : UIFont::systemFontOfSize(17); }

void UILabel::setFont(std::shared_ptr<UIFont> f) {
  font_ = std::move(f);
  setNeedsDisplay();
  invalidateIntrinsicContentSize();
}

void UILabel::setTextColor(std::shared_ptr<UIColor> c) {
  textColor_ = c ? std::move(c) : UIColor::blackColor();
  setNeedsDisplay();
}

void UILabel::setHighlighted(bool h) {
  highlighted_ = h;
  setNeedsDisplay();
}
void UILabel::setEnabled(bool e) {
  enabled_ = e;
  setNeedsDisplay();
}
void UILabel::setTextAlignment(NSTextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}
void UILabel::setNumberOfLines(long n) {
  lines_ = n;
  setNeedsDisplay();
  invalidateIntrinsicContentSize();
}
void UILabel::setLineBreakMode(NSLineBreakMode m) {
  breakMode_ = m;
  setNeedsDisplay();
}
void UILabel::setAdjustsFontSizeToFitWidth(bool a) {
  adjusts_ = a;
  setNeedsDisplay();
}

NSStringAttributes UILabel::attributes(CGFloat fontSize, const std::shared_ptr<UIColor>& color) const {
  auto f = font();
  if (fontSize != f->pointSize()) f = f->fontWithSize(fontSize);
  // Single lines never wrap: they are truncated at the head, middle or tail
  // as the mode says, or else clipped to the bounds. Several lines wrap by
  // words unless characters are asked for, and the bounds clip the last.
  NSLineBreakMode mode = lines_ == 1 ? singleLineMode(breakMode_)
                         : breakMode_ == NSLineBreakByCharWrapping ? NSLineBreakByCharWrapping
                                                                   : NSLineBreakByWordWrapping;
  return UITextAttributes(f, color, alignment_, mode);
}

CGSize UILabel::measure(CGFloat width, CGFloat fontSize) const {
  if (text_.empty()) return CGSizeZero;
  auto a = attributes(fontSize, textColor_);
  if (lines_ == 1) return sizeWithAttributes(text_, a);
  CGRect r = boundingRectWithSize(text_, CGSizeMake(width, 1e6), a);
  CGSize s = r.size;
  if (lines_ > 1) {
    CGFloat lineHeight = font()->lineHeight() * fontSize / font()->pointSize();
    s.height = std::min(s.height, lineHeight * static_cast<CGFloat>(lines_));
  }
  return s;
}

CGFloat UILabel::effectiveFontSize() const {
  CGFloat size = font()->pointSize();
  if (!adjusts_ || lines_ != 1 || text_.empty()) return size;
  CGFloat width = bounds().size.width;
  CGFloat natural = measure(1e6, size).width;
  if (natural <= width || natural <= 0) return size;
  CGFloat scaled = size * width / natural;
  CGFloat minimum = minimumScale_ > 0 ? size * minimumScale_ : size;
  return std::max(minimum, std::floor(scaled * 2) / 2);
}

CGSize UILabel::sizeThatFits(CGSize size) const {
  CGFloat width = size.width > 0 && lines_ != 1 ? size.width : 1e6;
  CGSize s = measure(width, font()->pointSize());
  return CGSizeMake(std::ceil(s.width), std::ceil(s.height));
}

CGSize UILabel::intrinsicContentSize() const {
  CGFloat width = preferredWidth_ > 0 ? preferredWidth_ : 1e6;
  CGSize s = measure(width, font()->pointSize());
  return CGSizeMake(std::ceil(s.width), std::ceil(s.height));
}

CGRect UILabel::textRectForBounds(CGRect b, long) const {
  CGSize s = measure(b.size.width, effectiveFontSize());
  CGFloat h = std::min(s.height, b.size.height);
  return CGRectMake(b.origin.x, b.origin.y + (b.size.height - h) / 2, b.size.width, h);
}

void UILabel::drawTextInRect(CGRect rect) {
  auto ctx = cg_current_context();
  if (!ctx || text_.empty()) return;
  CGFloat fontSize = effectiveFontSize();
  auto color = highlighted_ && highlightedColor_ ? highlightedColor_ : textColor_;
  CGRect textRect = textRectForBounds(rect, lines_);
  CGContextSaveGState(ctx);
  CGContextClipToRect(ctx, rect);
  if (!enabled_) CGContextSetAlpha(ctx, ctx->gstate().alpha * 0.5);
  if (shadowColor_) {
    drawInRect(text_, CGRectOffset(textRect, shadowOffset_.width, shadowOffset_.height),
               attributes(fontSize, shadowColor_));
  }
  drawInRect(text_, textRect, attributes(fontSize, color));
  CGContextRestoreGState(ctx);
}

void UILabel::drawRect(CGRect) { drawTextInRect(bounds()); }
