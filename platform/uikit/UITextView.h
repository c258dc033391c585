#pragma once
// A multi-line text area: text, font, colour, alignment and insets, drawn
// wrapped; it can take the first responder when editable and be typed into.
// The delegate hears editing begin, each typed change and editing end.
// Once given attributed text it edits runs (fonts, colours, kerning,
// paragraph styles) at its selection and lays them out in a text container
// of its size, exactly as a text layer draws the same text.
#include <memory>
#include <string>

#include "platform/cg/cg_text.h"
#include "platform/uikit/UIView.h"

class UIFont;
class UITextView;

class UITextViewDelegate {
 public:
  virtual ~UITextViewDelegate() = default;
  virtual bool textViewShouldBeginEditing(UITextView&) { return true; }
  virtual void textViewDidBeginEditing(UITextView&) {}
  virtual void textViewDidChange(UITextView&) {}
  virtual void textViewDidEndEditing(UITextView&) {}
};

class UITextView : public UIView {
 public:
  explicit UITextView(CGRect frame = CGRectZero);
  static std::shared_ptr<UITextView> make(CGRect frame = CGRectZero) { return std::make_shared<UITextView>(frame); }
  std::string className() const override { return "UITextView"; }
  std::string dumpText() const override { return text(); }

  const std::string& text() const { return text_; }
  void setText(std::string t);
  std::shared_ptr<UIFont> font() const;
  // Also over the whole attributed text, when there is one.
  void setFont(std::shared_ptr<UIFont> f);
  const std::shared_ptr<UIColor>& textColor() const { return textColor_; }
  void setTextColor(std::shared_ptr<UIColor> c);
  NSTextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(NSTextAlignment a);
  // The text with its runs (the plain text in the view's font, colour and
  // alignment until attributed text is set).
  std::shared_ptr<NSAttributedString> attributedText() const;
  void setAttributedText(const NSAttributedString& text);
  // UTF-16 units; clamped to the text.
  NSRange selectedRange() const { return selected_; }
  void setSelectedRange(NSRange range);
  bool allowsEditingTextAttributes() const { return allowsEditingTextAttributes_; }
  void setAllowsEditingTextAttributes(bool allows) { allowsEditingTextAttributes_ = allows; }
  // The insertion point nearest to a point in the view's coordinates.
  size_t closestPositionToPoint(CGPoint point) const;
  UIEdgeInsets textContainerInset() const { return inset_; }
  void setTextContainerInset(UIEdgeInsets i) { inset_ = i; setNeedsDisplay(); }
  bool isEditable() const { return editable_; }
  void setEditable(bool e) { editable_ = e; }
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool s) { selectable_ = s; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool s) { scrollEnabled_ = s; }
  // Typed text: replaces the selection of attributed text (the caret
  // follows it); plain text is appended.
  void insertText(const std::string& text);
  // Removes the selection, or the character before the caret.
  void deleteBackward();
  std::shared_ptr<UITextViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UITextViewDelegate>& d) { delegate_ = d; }

  bool canBecomeFirstResponder() const override { return editable_ && window() != nullptr; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool acceptsTextInput() const override { return editable_; }
  CGSize sizeThatFits(CGSize size) const override;
  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

 private:
  std::string text_;
  std::shared_ptr<UIFont> font_;
  std::shared_ptr<UIColor> textColor_;
  NSTextAlignment alignment_ = NSTextAlignmentNatural;
  UIEdgeInsets inset_{8, 0, 8, 0};
  bool editable_ = true, selectable_ = true, scrollEnabled_ = true;
  std::weak_ptr<UITextViewDelegate> delegate_;
  std::shared_ptr<NSMutableAttributedString> attributed_;
  NSRange selected_ = {0, 0};
  bool allowsEditingTextAttributes_ = false;

  NSStringAttributes typingAttributes() const;
  // The container the attributed text is laid out in: the bounds less the insets.
  CGSize containerSize() const;
  void textChanged();
};
