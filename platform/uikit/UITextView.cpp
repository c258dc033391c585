#include "platform/uikit/UITextView.h"

#include <algorithm>
#include <cmath>

#include "platform/cg/cg_current_context.h"
#include "platform/cg/cg_text_kit.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"

namespace {

// A layout manager over a copy of the text in one container of `size`.
struct TextViewLayout {
  std::shared_ptr<NSTextStorage> storage;
  std::shared_ptr<NSLayoutManager> manager = std::make_shared<NSLayoutManager>();
  std::shared_ptr<NSTextContainer> container;
  TextViewLayout(const NSAttributedString& text, CGSize size)
      : storage(std::make_shared<NSTextStorage>(text)), container(std::make_shared<NSTextContainer>(size)) {
    manager->addTextContainer(container);
    storage->addLayoutManager(manager);
  }
};

}  // namespace

UITextView::UITextView(CGRect frame) : UIView(frame), textColor_(UIColor::blackColor()) {
  setBackgroundColor(UIColor::whiteColor());
}

std::shared_ptr<UIFont> UITextView::font() const { return font_ ? font_ : UIFont::systemFontOfSize(12); }

NSStringAttributes UITextView::typingAttributes() const { return UITextAttributes(font(), textColor_, alignment_); }

void UITextView::setText(std::string t) {
  text_ = std::move(t);
  if (attributed_) attributed_ = std::make_shared<NSMutableAttributedString>(text_, typingAttributes());
  setSelectedRange(selected_);
  setNeedsDisplay();
}

void UITextView::setFont(std::shared_ptr<UIFont> f) {
  font_ = std::move(f);
  if (attributed_) attributed_->addFont(font(), NSMakeRange(0, attributed_->length()));
  setNeedsDisplay();
}

void UITextView::setTextColor(std::shared_ptr<UIColor> c) {
  textColor_ = std::move(c);
  if (attributed_ && textColor_) attributed_->addForegroundColor(textColor_->CGColor(), NSMakeRange(0, attributed_->length()));
  setNeedsDisplay();
}

void UITextView::setTextAlignment(NSTextAlignment a) {
  alignment_ = a;
  if (attributed_) {
    // Each run keeps its own paragraph style but for the alignment.
    const std::vector<NSAttributedString::Run> runs = attributed_->runs();
    for (const auto& run : runs) {
      NSParagraphStyle style = run.attributes.paragraphStyle;
      style.alignment = a;
      attributed_->addParagraphStyle(style, run.range);
    }
  }
  setNeedsDisplay();
}

std::shared_ptr<NSAttributedString> UITextView::attributedText() const {
  if (attributed_) return std::make_shared<NSAttributedString>(*attributed_);
  return std::make_shared<NSAttributedString>(text_, typingAttributes());
}

void UITextView::setAttributedText(const NSAttributedString& text) {
  attributed_ = std::make_shared<NSMutableAttributedString>(text);
  text_ = text.string();
  setSelectedRange(selected_);
  setNeedsDisplay();
}

void UITextView::setSelectedRange(NSRange range) {
  const size_t length = attributed_ ? attributed_->length() : cg_byte_to_utf16(text_, text_.size());
  range.location = std::min(range.location, length);
  range.length = std::min(range.length, length - range.location);
  selected_ = range;
}

CGSize UITextView::containerSize() const {
  const CGRect r = UIEdgeInsetsInsetRect(bounds(), inset_);
  return CGSizeMake(std::max<CGFloat>(0, r.size.width), std::max<CGFloat>(0, r.size.height));
}

size_t UITextView::closestPositionToPoint(CGPoint point) const {
  const TextViewLayout layout(*attributedText(), containerSize());
  return layout.manager->characterIndexForInsertionAtPoint(CGPointMake(point.x - inset_.left, point.y - inset_.top),
                                                           layout.container);
}

void UITextView::textChanged() {
  setNeedsDisplay();
  if (auto d = delegate()) d->textViewDidChange(*this);
}

void UITextView::insertText(const std::string& text) {
  if (!editable_) return;
  if (!attributed_) {
    text_ += text;
    textChanged();
    return;
  }
  const NSRange range = selected_;
  // Typed into an empty text, the characters take the view's style.
  if (attributed_->length() == 0)
    attributed_ = std::make_shared<NSMutableAttributedString>(text, typingAttributes());
  else
    attributed_->replaceCharactersInRange(range, text);
  text_ = attributed_->string();
  selected_ = NSMakeRange(range.location + cg_byte_to_utf16(text, text.size()), 0);
  textChanged();
}

void UITextView::deleteBackward() {
  if (!editable_ || !attributed_) return;
  NSRange range = selected_;
  if (range.length == 0) {
    if (range.location == 0) return;
    // One character back: two units for a surrogate pair.
    const size_t byte = cg_utf16_to_byte(text_, range.location);
    const char* start = text_.c_str();
    const char* p = start + byte;
    do --p; while (p > start && (static_cast<unsigned char>(*p) & 0xC0) == 0x80);
    const size_t before = cg_byte_to_utf16(text_, size_t(p - start));
    range = NSMakeRange(before, range.location - before);
  }
  attributed_->replaceCharactersInRange(range, "");
  text_ = attributed_->string();
  selected_ = NSMakeRange(range.location, 0);
  textChanged();
}

bool UITextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto d = delegate();
  if (d && !d->textViewShouldBeginEditing(*this)) return false;
  if (!UIView::becomeFirstResponder()) return false;
  if (d) d->textViewDidBeginEditing(*this);
  return true;
}

bool UITextView::resignFirstResponder() {
  if (!isFirstResponder()) return UIView::resignFirstResponder();
  if (!UIView::resignFirstResponder()) return false;
  if (auto d = delegate()) d->textViewDidEndEditing(*this);
  return true;
}

CGSize UITextView::sizeThatFits(CGSize size) const {
  if (attributed_) {
    // Lines laid out within the width (none: unwrapped), the padding at both ends.
    const CGFloat inner = size.width > 0 ? size.width - inset_.left - inset_.right : 1e9;
    const TextViewLayout layout(*attributed_, CGSizeMake(inner, 1e9));
    const CGRect used = layout.manager->usedRectForTextContainer(layout.container);
    const CGFloat padding = layout.container->lineFragmentPadding();
    // An empty text still has the caret's line.
    const CGFloat height = used.size.height > 0 ? used.size.height : font()->lineHeight();
    return CGSizeMake(std::ceil(used.size.width + 2 * padding + inset_.left + inset_.right),
                      std::ceil(height + inset_.top + inset_.bottom));
  }
  CGFloat width = size.width > 0 ? size.width : bounds().size.width;
  CGRect r = boundingRectWithSize(text_, CGSizeMake(width - inset_.left - inset_.right, 1e6),
                                  UITextAttributes(font(), textColor_, alignment_));
  return CGSizeMake(width, std::ceil(r.size.height + inset_.top + inset_.bottom));
}

void UITextView::drawRect(CGRect) {
  auto ctx = cg_current_context();
  if (!ctx || text_.empty()) return;
  CGRect r = UIEdgeInsetsInsetRect(bounds(), inset_);
  CGContextSaveGState(ctx);
  CGContextClipToRect(ctx, bounds());
  if (attributed_) {
    // The same layout as a text layer's: a container of the view's size.
    const TextViewLayout layout(*attributed_, containerSize());
    layout.manager->drawGlyphsForGlyphRange(layout.manager->glyphRangeForTextContainer(layout.container), r.origin);
  } else {
    drawInRect(text_, r, UITextAttributes(font(), textColor_, alignment_));
  }
  CGContextRestoreGState(ctx);
}
