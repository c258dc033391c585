#pragma once
// A label: text drawn in its bounds with a font, colour (highlighted
// colour while highlighted), alignment, number of lines (0 = unlimited),
// line-break mode, optional shadow, and shrinking of the font down to
// `minimumScaleFactor` when `adjustsFontSizeToFitWidth` and one line does
// not fit. Text is centred vertically, as the platform draws it.
#include <memory>
#include <string>

#include "platform/cg/cg_text.h"
#include "platform/uikit/UIView.h"

class UIFont;

// Attributes for drawing text with a UIFont and UIColor (null = defaults).
NSStringAttributes UITextAttributes(const std::shared_ptr<UIFont>& font, const std::shared_ptr<UIColor>& color,
                                    NSTextAlignment alignment = NSTextAlignmentNatural,
                                    NSLineBreakMode mode = NSLineBreakByWordWrapping);

class UILabel : public UIView {
 public:
  explicit UILabel(CGRect frame = CGRectZero);
  static std::shared_ptr<UILabel> make(CGRect frame = CGRectZero) { return std::make_shared<UILabel>(frame); }
  std::string className() const override { return "UILabel"; }
  std::string dumpText() const override { return text_; }

  const std::string& text() const { return text_; }
  void setText(std::string t);
  std::shared_ptr<UIFont> font() const;
  void setFont(std::shared_ptr<UIFont> f);
  const std::shared_ptr<UIColor>& textColor() const { return textColor_; }
  void setTextColor(std::shared_ptr<UIColor> c);
  const std::shared_ptr<UIColor>& highlightedTextColor() const { return highlightedColor_; }
  void setHighlightedTextColor(std::shared_ptr<UIColor> c) { highlightedColor_ = std::move(c); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);
  NSTextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(NSTextAlignment a);
  long numberOfLines() const { return lines_; }
  void setNumberOfLines(long n);
  NSLineBreakMode lineBreakMode() const { return breakMode_; }
  void setLineBreakMode(NSLineBreakMode m);
  bool adjustsFontSizeToFitWidth() const { return adjusts_; }
  void setAdjustsFontSizeToFitWidth(bool a);
  CGFloat minimumScaleFactor() const { return minimumScale_; }
  void setMinimumScaleFactor(CGFloat s) { minimumScale_ = s; }
  const std::shared_ptr<UIColor>& shadowColor() const { return shadowColor_; }
  void setShadowColor(std::shared_ptr<UIColor> c) { shadowColor_ = std::move(c); }
  CGSize shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(CGSize o) { shadowOffset_ = o; }
  CGFloat preferredMaxLayoutWidth() const { return preferredWidth_; }
  void setPreferredMaxLayoutWidth(CGFloat w) { preferredWidth_ = w; }

  // The font size the text is drawn at in the current bounds (smaller
  // than the font's when shrinking applies).
  CGFloat effectiveFontSize() const;
  virtual CGRect textRectForBounds(CGRect bounds, long numberOfLines) const;
  virtual void drawTextInRect(CGRect rect);

  CGSize sizeThatFits(CGSize size) const override;
  CGSize intrinsicContentSize() const override;
  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

 private:
  NSStringAttributes attributes(CGFloat fontSize, const std::shared_ptr<UIColor>& color) const;
  CGSize measure(CGFloat width, CGFloat fontSize) const;

  std::string text_;
  std::shared_ptr<UIFont> font_;
  std::shared_ptr<UIColor> textColor_;
  std::shared_ptr<UIColor> highlightedColor_;
  bool highlighted_ = false;
  bool enabled_ = true;
  NSTextAlignment alignment_ = NSTextAlignmentNatural;
  long lines_ = 1;
  NSLineBreakMode breakMode_ = NSLineBreakByTruncatingTail;
  bool adjusts_ = false;
  CGFloat minimumScale_ = 0;
  std::shared_ptr<UIColor> shadowColor_;
  CGSize shadowOffset_{0, -1};
  CGFloat preferredWidth_ = 0;
};
