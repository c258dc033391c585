#include "platform/uikit/UITextField.h"

#include <algorithm>
#include <cmath>

#include "platform/cg/cg_current_context.h"
#include "platform/foundation/ns_unicode.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"

UITextField::UITextField(CGRect frame) : UIControl(frame), textColor_(UIColor::blackColor()) {
  setOpaque(false);
  setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
}

void UITextField::setText(std::string t) {
  text_ = std::move(t);
  setNeedsDisplay();
}

std::shared_ptr<UIFont> UITextField::font() const { return font_ ? font_ : UIFont::systemFontOfSize(17); }

size_t UITextField::length() const { return cg_byte_to_utf16(text_, text_.size()); }

bool UITextField::isClearButtonVisible() const {
  if (text_.empty()) return false;
  switch (clearMode_) {
    case UITextFieldViewModeAlways: return true;
    case UITextFieldViewModeWhileEditing: return editing_;
    case UITextFieldViewModeUnlessEditing: return !editing_;
    default: return false;
  }
}

bool UITextField::canBecomeFirstResponder() const { return isEnabled() && window() != nullptr; }

bool UITextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto d = delegate();
  if (d && !d->textFieldShouldBeginEditing(*this)) return false;
  if (!UIControl::becomeFirstResponder()) return false;
  editing_ = true;
  if (clearsOnBegin_) text_.clear();
  if (d) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(UIControlEventEditingDidBegin);
  setNeedsDisplay();
  return true;
}

bool UITextField::canResignFirstResponder() const {
  auto d = delegate();
  return !d || !editing_ || d->textFieldShouldEndEditing(const_cast<UITextField&>(*this));
}

bool UITextField::resignFirstResponder() {
  if (!isFirstResponder()) return UIControl::resignFirstResponder();
  if (!UIControl::resignFirstResponder()) return false;
  editing_ = false;
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(UIControlEventEditingDidEnd);
  setNeedsDisplay();
  return true;
}

bool UITextField::replace(NSRange range, const std::string& with) {
  auto d = delegate();
  if (d && !d->textFieldShouldChangeCharactersInRange(*this, range, with)) return false;
  size_t from = cg_utf16_to_byte(text_, range.location), to = cg_utf16_to_byte(text_, range.end());
  text_.replace(from, to - from, with);
  sendActionsForControlEvents(UIControlEventEditingChanged);
  setNeedsDisplay();
  return true;
}

bool UITextField::insertText(const std::string& text) { return replace(NSMakeRange(length(), 0), text); }

bool UITextField::deleteBackward() {
  if (text_.empty()) return false;
  return replace(ns_composed_character_range(text_, length() - 1), "");
}

size_t UITextField::typeText(const std::string& text) {
  size_t accepted = 0;
  for (const std::string& character : ns_composed_characters(text)) {
    if (insertText(character)) ++accepted;
  }
  return accepted;
}

bool UITextField::pressReturn() {
  auto d = delegate();
  bool ok = !d || d->textFieldShouldReturn(*this);
  if (ok) sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
  return ok;
}

bool UITextField::tapClearButton() {
  auto d = delegate();
  if (d && !d->textFieldShouldClear(*this)) return false;
  text_.clear();
  sendActionsForControlEvents(UIControlEventEditingChanged);
  setNeedsDisplay();
  return true;
}

CGRect UITextField::textRectForBounds(CGRect b) const {
  CGFloat inset = border_ == UITextBorderStyleNone ? 0 : 7;
  CGRect r = CGRectInset(b, inset, 0);
  if (isClearButtonVisible()) r.size.width -= 22;
  return r;
}

CGRect UITextField::editingRectForBounds(CGRect b) const { return textRectForBounds(b); }

CGRect UITextField::clearButtonRectForBounds(CGRect b) const {
  return CGRectMake(CGRectGetMaxX(b) - 24, CGRectGetMidY(b) - 9.5, 19, 19);
}

void UITextField::endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
  CGPoint p = touch->locationInView(sharedView());
  if (!pointInside(p, event)) return;
  if (editing_ && isClearButtonVisible() && CGRectContainsPoint(clearButtonRectForBounds(bounds()), p)) {
    tapClearButton();
    return;
  }
  becomeFirstResponder();
}

CGSize UITextField::sizeThatFits(CGSize size) const {
  CGSize s = sizeWithAttributes(text_.empty() ? placeholder_ : text_, UITextAttributes(font(), nullptr));
  CGFloat pad = border_ == UITextBorderStyleNone ? 0 : 14;
  return CGSizeMake(std::ceil(std::max(s.width + pad, size.width)), std::ceil(s.height + 10));
}

void UITextField::drawCaret(CGRect r, CGFloat textWidth) const {
  auto ctx = cg_current_context();
  // The insertion point is at the end of the text: a bar two points wide,
  // one line high, in the tint colour.
  CGFloat x = alignment_ == NSTextAlignmentCenter ? CGRectGetMidX(r) + textWidth / 2
              : alignment_ == NSTextAlignmentRight ? CGRectGetMaxX(r) - 2
                                                   : r.origin.x + textWidth;
  x = std::min(std::round(x), CGRectGetMaxX(r) - 2);
  CGFloat h = std::ceil(font()->lineHeight());
  CGContextSetFillColorWithColor(ctx, tintColor()->CGColor());
  CGContextFillRect(ctx, CGRectMake(x, std::round(CGRectGetMidY(r) - h / 2), 2, h));
}

void UITextField::drawRect(CGRect) {
  auto ctx = cg_current_context();
  if (!ctx) return;
  CGRect b = bounds();
  if (border_ == UITextBorderStyleRoundedRect) {
    // White with a light grey outline and corners of 5 points.
    CGRect r = CGRectInset(b, 0.5, 0.5);
    const CGFloat k = 5;
    CGContextBeginPath(ctx);
    CGContextMoveToPoint(ctx, CGRectGetMinX(r) + k, CGRectGetMinY(r));
    CGContextAddLineToPoint(ctx, CGRectGetMaxX(r) - k, CGRectGetMinY(r));
    CGContextAddQuadCurveToPoint(ctx, CGRectGetMaxX(r), CGRectGetMinY(r), CGRectGetMaxX(r), CGRectGetMinY(r) + k);
    CGContextAddLineToPoint(ctx, CGRectGetMaxX(r), CGRectGetMaxY(r) - k);
    CGContextAddQuadCurveToPoint(ctx, CGRectGetMaxX(r), CGRectGetMaxY(r), CGRectGetMaxX(r) - k, CGRectGetMaxY(r));
    CGContextAddLineToPoint(ctx, CGRectGetMinX(r) + k, CGRectGetMaxY(r));
    CGContextAddQuadCurveToPoint(ctx, CGRectGetMinX(r), CGRectGetMaxY(r), CGRectGetMinX(r), CGRectGetMaxY(r) - k);
    CGContextAddLineToPoint(ctx, CGRectGetMinX(r), CGRectGetMinY(r) + k);
    CGContextAddQuadCurveToPoint(ctx, CGRectGetMinX(r), CGRectGetMinY(r), CGRectGetMinX(r) + k, CGRectGetMinY(r));
    CGContextClosePath(ctx);
    CGContextSetFillColorWithColor(ctx, UIColor::whiteColor()->CGColor());
    CGContextSetStrokeColorWithColor(ctx, UIColor::colorWithWhite(0.8, 1)->CGColor());
    CGContextSetLineWidth(ctx, 1);
    CGContextDrawPath(ctx, kCGPathFillStroke);
  } else if (border_ != UITextBorderStyleNone) {
    CGContextSetStrokeColorWithColor(ctx, UIColor::colorWithWhite(0.8, 1)->CGColor());
    CGContextStrokeRectWithWidth(ctx, CGRectInset(b, 0.5, 0.5), 1);
  }
  bool showPlaceholder = text_.empty();
  std::string shown = showPlaceholder ? placeholder_ : (secure_ ? std::string(length(), '*') : text_);
  auto color = showPlaceholder ? (placeholderColor_ ? placeholderColor_ : UIColor::colorWithWhite(0.7, 1)) : textColor_;
  CGRect r = editing_ ? editingRectForBounds(b) : (showPlaceholder ? placeholderRectForBounds(b) : textRectForBounds(b));
  auto a = UITextAttributes(font(), color, alignment_, NSLineBreakByClipping);
  CGSize size = sizeWithAttributes(shown, a);
  CGContextSaveGState(ctx);
  CGContextClipToRect(ctx, r);
  if (showPlaceholder && attributedPlaceholder_) {
    CGSize p = attributedPlaceholder_->size();
    attributedPlaceholder_->drawAtPoint(CGPointMake(r.origin.x, CGRectGetMidY(r) - p.height / 2));
  } else {
    drawInRect(shown, CGRectMake(r.origin.x, CGRectGetMidY(r) - size.height / 2, r.size.width, size.height), a);
  }
  if (editing_) drawCaret(r, showPlaceholder ? 0 : size.width);
  CGContextRestoreGState(ctx);
  if (isClearButtonVisible()) {
    CGContextSetFillColorWithColor(ctx, UIColor::colorWithWhite(0.75, 1)->CGColor());
    CGContextFillEllipseInRect(ctx, clearButtonRectForBounds(b));
  }
}
