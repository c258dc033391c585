#pragma once
// Text: string attributes, attributed strings with font and colour runs,
// measuring and drawing into the current context (cg_current_context.h).
// Drawing assumes the UIKit convention of a y-down user space: the point
// given is the top-left corner of the first line.
//
// Ranges count UTF-16 code units, as the platform's strings do.
#include <string>
#include <vector>

#include "platform/cg/cg_color.h"
#include "platform/cg/cg_font.h"
#include "platform/foundation/ns_index_set.h"  // NSRange

enum NSTextAlignment {
  NSTextAlignmentLeft = 0,
  NSTextAlignmentCenter = 1,
  NSTextAlignmentRight = 2,
  NSTextAlignmentJustified = 3,
  NSTextAlignmentNatural = 4,
};

enum NSLineBreakMode {
  NSLineBreakByWordWrapping = 0,
  NSLineBreakByCharWrapping = 1,
  NSLineBreakByClipping = 2,
  NSLineBreakByTruncatingHead = 3,
  NSLineBreakByTruncatingTail = 4,
  NSLineBreakByTruncatingMiddle = 5,
};

struct NSParagraphStyle {
  NSTextAlignment alignment = NSTextAlignmentNatural;
  NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping;
  CGFloat lineSpacing = 0;  // added below every line
  bool operator==(const NSParagraphStyle&) const = default;
};

// The attributes of a run of text. A missing font means Helvetica 12, a
// missing colour black; a kerning of 0 is none (points added after each
// character).
struct NSStringAttributes {
  CTFontRef font;
  CGColorRef foregroundColor;
  NSParagraphStyle paragraphStyle;
  CGFloat kern = 0;
};

class NSAttributedString {
 public:
  struct Run {
    NSRange range;
    NSStringAttributes attributes;
  };

  NSAttributedString() = default;
  explicit NSAttributedString(std::string text, NSStringAttributes attributes = {});
  virtual ~NSAttributedString() = default;

  const std::string& string() const { return text_; }
  size_t length() const { return length_; }
  // Runs in order, covering the whole string (none for an empty string).
  const std::vector<Run>& runs() const { return runs_; }
  // The attributes at a UTF-16 index and the run's range (empty
  // attributes past the end).
  NSStringAttributes attributesAtIndex(size_t index, NSRange* effectiveRange = nullptr) const;

  // The size of the laid-out text without a width limit.
  CGSize size() const;
  // The box of the text laid out within `size.width` (wrapping).
  CGRect boundingRectWithSize(CGSize size) const;
  void drawAtPoint(CGPoint point) const;
  // Laid out within the rectangle's width (wrapping, aligning); lines that
  // do not fit its height in full are not drawn (the first line always is).
  void drawInRect(CGRect rect) const;

 protected:
  std::string text_;
  size_t length_ = 0;
  std::vector<Run> runs_;
};

class NSMutableAttributedString : public NSAttributedString {
 public:
  using NSAttributedString::NSAttributedString;
  explicit NSMutableAttributedString(const NSAttributedString& other) : NSAttributedString(other) {}
  // Replaces the attributes over `range` (clipped to the string).
  void setAttributes(const NSStringAttributes& attributes, NSRange range);
  void addFont(CTFontRef font, NSRange range);
  void addForegroundColor(CGColorRef color, NSRange range);
  void addParagraphStyle(const NSParagraphStyle& style, NSRange range);
  // 0 removes the kerning.
  void addKern(CGFloat kern, NSRange range);
  void appendAttributedString(const NSAttributedString& other);
  // Replaces characters; the new text takes the attributes at the start of
  // the range (or of the character before it).
  void replaceCharactersInRange(NSRange range, const std::string& text);

 private:
  template <class F>
  void editRange(NSRange range, F edit);
};

// The platform's string-drawing additions, for plain strings.
CGSize sizeWithAttributes(const std::string& text, const NSStringAttributes& attributes);
void drawAtPoint(const std::string& text, CGPoint point, const NSStringAttributes& attributes);
void drawInRect(const std::string& text, CGRect rect, const NSStringAttributes& attributes);
CGRect boundingRectWithSize(const std::string& text, CGSize size, const NSStringAttributes& attributes);

// UTF-16 index to UTF-8 byte offset of `text` and back (clamped).
size_t cg_utf16_to_byte(const std::string& text, size_t index);
size_t cg_byte_to_utf16(const std::string& text, size_t byte);
