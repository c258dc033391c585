#pragma once
// The text container classes: a text storage (attributed text) with layout
// managers, each laying the text out in text containers of a given size.
// Glyphs are counted as UTF-16 code units of the text.
#include <memory>
#include <vector>

#include "platform/cg/cg_text.h"

class NSTextContainer {
 public:
  explicit NSTextContainer(CGSize size) : size_(size) {}
  CGSize size() const { return size_; }
  void setSize(CGSize size) { size_ = size; }
  // Space kept free at both ends of every line (5 by default).
  CGFloat lineFragmentPadding() const { return padding_; }
  void setLineFragmentPadding(CGFloat padding) { padding_ = padding; }
  // 0: no limit.
  size_t maximumNumberOfLines() const { return maxLines_; }
  void setMaximumNumberOfLines(size_t lines) { maxLines_ = lines; }

 private:
  CGSize size_;
  CGFloat padding_ = 5;
  size_t maxLines_ = 0;
};

class NSTextStorage;

class NSLayoutManager {
 public:
  void addTextContainer(std::shared_ptr<NSTextContainer> container);
  const std::vector<std::shared_ptr<NSTextContainer>>& textContainers() const { return containers_; }
  const NSTextStorage* textStorage() const { return storage_; }

  // The glyphs that fit in the container: whole lines, from the start of
  // the text, as far as the container's height allows (the first container
  // only; text does not flow on to further containers).
  NSRange glyphRangeForTextContainer(const std::shared_ptr<NSTextContainer>& container) const;
  // The area the laid-out lines take in the container.
  CGRect usedRectForTextContainer(const std::shared_ptr<NSTextContainer>& container) const;
  // Draws the lines holding the glyphs into the current context with the
  // container's origin at `origin`.
  void drawGlyphsForGlyphRange(NSRange glyphs, CGPoint origin) const;
  // The insertion point (UTF-16 index) nearest to a point in the
  // container: before or after the character under it, whichever is closer.
  size_t characterIndexForInsertionAtPoint(CGPoint point, const std::shared_ptr<NSTextContainer>& container) const;

 private:
  friend class NSTextStorage;
  struct Layout {
    int lines = 0;
    CGFloat bottom = 0, width = 0;
    size_t end = 0;
  };
  Layout layoutIn(const NSTextContainer& container) const;

  const NSTextStorage* storage_ = nullptr;
  std::vector<std::shared_ptr<NSTextContainer>> containers_;
};

class NSTextStorage : public NSMutableAttributedString {
 public:
  using NSMutableAttributedString::NSMutableAttributedString;
  ~NSTextStorage() override;
  void addLayoutManager(std::shared_ptr<NSLayoutManager> manager);
  const std::vector<std::shared_ptr<NSLayoutManager>>& layoutManagers() const { return managers_; }

 private:
  std::vector<std::shared_ptr<NSLayoutManager>> managers_;
};
