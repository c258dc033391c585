#include "platform/cg/cg_text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>

#include "platform/cg/cg_current_context.h"
#include "platform/cg/cg_text_engine.h"
#include "platform/cg/cg_text_layout.h"

namespace {

size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

// A place in UTF-8 text: its byte offset and its UTF-16 index.
struct Position {
  size_t byte = 0, units = 0;
};

// Walks whole characters from the start of `text` while the byte offset
// stays below `byteLimit` and the UTF-16 index below `unitLimit`.
Position walk(const std::string& text, size_t byteLimit, size_t unitLimit) {
  Position p;
  while (p.byte < text.size() && p.byte < byteLimit && p.units < unitLimit) {
    size_t n = std::min(utf8Length(static_cast<unsigned char>(text[p.byte])), text.size() - p.byte);
    p.units += n == 4 ? 2 : 1;
    p.byte += n;
  }
  return p;
}

bool sameAttributes(const NSStringAttributes& a, const NSStringAttributes& b) {
  return a.font == b.font && CGColorEqualToColor(a.foregroundColor, b.foregroundColor) &&
         a.paragraphStyle == b.paragraphStyle && a.kern == b.kern;
}

std::vector<NSStringAttributes> expand(const std::vector<NSAttributedString::Run>& runs, size_t length) {
  std::vector<NSStringAttributes> out(length);
  for (const auto& r : runs)
    for (size_t i = r.range.location; i < r.range.end() && i < length; ++i) out[i] = r.attributes;
  return out;
}

std::vector<NSAttributedString::Run> compress(const std::vector<NSStringAttributes>& units) {
  std::vector<NSAttributedString::Run> runs;
  for (size_t i = 0; i < units.size(); ++i) {
    if (!runs.empty() && sameAttributes(runs.back().attributes, units[i]))
      ++runs.back().range.length;
    else
      runs.push_back({NSMakeRange(i, 1), units[i]});
  }
  return runs;
}

}  // namespace

size_t cg_utf16_to_byte(const std::string& text, size_t index) { return walk(text, SIZE_MAX, index).byte; }

size_t cg_byte_to_utf16(const std::string& text, size_t byteOffset) { return walk(text, byteOffset, SIZE_MAX).units; }

NSAttributedString::NSAttributedString(std::string text, NSStringAttributes attributes) : text_(std::move(text)) {
  length_ = cg_byte_to_utf16(text_, text_.size());
  if (length_) runs_.push_back({NSMakeRange(0, length_), std::move(attributes)});
}

NSStringAttributes NSAttributedString::attributesAtIndex(size_t index, NSRange* effective) const {
  for (const Run& r : runs_) {
    if (index >= r.range.location && index < r.range.end()) {
      if (effective) *effective = r.range;
      return r.attributes;
    }
  }
  if (effective) *effective = NSMakeRange(index, 0);
  return {};
}

CGSize NSAttributedString::size() const { return boundingRectWithSize(CGSizeMake(-1, -1)).size; }

namespace {
// Unwrapped text in one font needs no attribute list: colours and
// hyphenation do not change its size.
CGSize unwrappedSize(const std::string& text, const CTFontRef& font) {
  auto guard = cg_text_engine::lock();
  PangoLayout* layout = pango_layout_new(cg_text_engine::measureContext());
  pango_layout_set_font_description(layout, font->pangoDescription());
  pango_layout_set_text(layout, text.c_str(), int(text.size()));
  CGSize s = cg_text_layout::logicalSize(layout);
  g_object_unref(layout);
  return s;
}
}  // namespace

// Measuring shares one context.
CGRect NSAttributedString::boundingRectWithSize(CGSize size) const {
  if (text_.empty()) return CGRectZero;
  if (size.width <= 0 && runs_.size() == 1 && runs_[0].attributes.font) {
    CGSize s = unwrappedSize(text_, runs_[0].attributes.font);
    return CGRectMake(0, 0, s.width, s.height);
  }
  auto guard = cg_text_engine::lock();
  PangoLayout* layout = cg_text_layout::build(cg_text_engine::measureContext(), *this, size.width > 0 ? size.width : -1);
  CGSize s = cg_text_layout::logicalSize(layout);
  g_object_unref(layout);
  return CGRectMake(0, 0, s.width, s.height);
}

void NSAttributedString::drawAtPoint(CGPoint point) const {
  cg_text_layout::draw(cg_current_context(), *this, point, -1, -1);
}

void NSAttributedString::drawInRect(CGRect rect) const {
  if (text_.empty() || CGRectIsNull(rect)) return;
  rect = CGRectStandardize(rect);
  CGFloat bottom = 0;
  {
    auto guard = cg_text_engine::lock();
    PangoContext* ctx = cg_text_engine::newContext();
    PangoLayout* layout = cg_text_layout::build(ctx, *this, rect.size.width);
    cg_text_layout::linesFitting(layout, rect.size.height, &bottom);
    g_object_unref(layout);
    g_object_unref(ctx);
  }
  cg_text_layout::draw(cg_current_context(), *this, rect.origin, rect.size.width, bottom);
}

template <class F>
void NSMutableAttributedString::editRange(NSRange range, F edit) {
  auto units = expand(runs_, length_);
  size_t end = std::min(range.end(), length_);
  for (size_t i = std::min(range.location, length_); i < end; ++i) edit(units[i]);
  runs_ = compress(units);
}

void NSMutableAttributedString::setAttributes(const NSStringAttributes& a, NSRange range) {
  editRange(range, [&](NSStringAttributes& u) { u = a; });
}
void NSMutableAttributedString::addFont(CTFontRef font, NSRange range) {
  editRange(range, [&](NSStringAttributes& u) { u.font = font; });
}
void NSMutableAttributedString::addForegroundColor(CGColorRef color, NSRange range) {
  editRange(range, [&](NSStringAttributes& u) { u.foregroundColor = color; });
}
void NSMutableAttributedString::addParagraphStyle(const NSParagraphStyle& style, NSRange range) {
  editRange(range, [&](NSStringAttributes& u) { u.paragraphStyle = style; });
}

void NSMutableAttributedString::addKern(CGFloat kern, NSRange range) {
  editRange(range, [&](NSStringAttributes& u) { u.kern = kern; });
}

void NSMutableAttributedString::appendAttributedString(const NSAttributedString& other) {
  auto units = expand(runs_, length_);
  auto more = expand(other.runs(), other.length());
  units.insert(units.end(), more.begin(), more.end());
  text_ += other.string();
  length_ += other.length();
  runs_ = compress(units);
}

void NSMutableAttributedString::replaceCharactersInRange(NSRange range, const std::string& text) {
  size_t start = std::min(range.location, length_), end = std::min(range.end(), length_);
  auto units = expand(runs_, length_);
  NSStringAttributes fill;
  if (start < length_)
    fill = units[start];
  else if (start > 0)
    fill = units[start - 1];
  size_t b0 = cg_utf16_to_byte(text_, start), b1 = cg_utf16_to_byte(text_, end);
  text_.replace(b0, b1 - b0, text);
  size_t added = cg_byte_to_utf16(text, text.size());
  units.erase(units.begin() + long(start), units.begin() + long(end));
  units.insert(units.begin() + long(start), added, fill);
  length_ = units.size();
  runs_ = compress(units);
}

CGSize sizeWithAttributes(const std::string& text, const NSStringAttributes& attributes) {
  if (text.empty()) return CGSizeZero;
  if (attributes.font) return unwrappedSize(text, attributes.font);
  return NSAttributedString(text, attributes).size();
}
void drawAtPoint(const std::string& text, CGPoint point, const NSStringAttributes& attributes) {
  NSAttributedString(text, attributes).drawAtPoint(point);
}
void drawInRect(const std::string& text, CGRect rect, const NSStringAttributes& attributes) {
  NSAttributedString(text, attributes).drawInRect(rect);
}
CGRect boundingRectWithSize(const std::string& text, CGSize size, const NSStringAttributes& attributes) {
  return NSAttributedString(text, attributes).boundingRectWithSize(size);
}
