#include "platform/cg/cg_text_kit.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/cg/cg_current_context.h"
#include "platform/cg/cg_text_engine.h"
#include "platform/cg/cg_text_layout.h"

NSTextStorage::~NSTextStorage() {
  for (auto& m : managers_) m->storage_ = nullptr;
}

void NSTextStorage::addLayoutManager(std::shared_ptr<NSLayoutManager> manager) {
  if (!manager) return;
  manager->storage_ = this;
  managers_.push_back(std::move(manager));
}

void NSLayoutManager::addTextContainer(std::shared_ptr<NSTextContainer> container) {
  if (container) containers_.push_back(std::move(container));
}

namespace {
// The width lines are laid out in: the container's less the padding at both ends.
// A container wider than any text lays it out unwrapped (-1).
CGFloat lineWidth(const NSTextContainer& c) {
  if (!(c.size().width < 1e7)) return -1;
  return std::max<CGFloat>(0, c.size().width - 2 * c.lineFragmentPadding());
}
}  // namespace

NSLayoutManager::Layout NSLayoutManager::layoutIn(const NSTextContainer& container) const {
  Layout out;
  if (!storage_ || storage_->string().empty()) return out;
  CGFloat width = lineWidth(container);
  auto guard = cg_text_engine::lock();
  PangoContext* ctx = cg_text_engine::newContext();
  PangoLayout* layout = cg_text_layout::build(ctx, *storage_, width);
  out.lines = cg_text_layout::linesFitting(layout, container.size().height, &out.bottom);
  if (container.maximumNumberOfLines() && size_t(out.lines) > container.maximumNumberOfLines()) {
    out.lines = int(container.maximumNumberOfLines());
    PangoRectangle r;
    out.bottom = 0;
    for (int i = 0; i < out.lines; ++i) {
      pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, i), nullptr, &r);
      out.bottom += CGFloat(r.height) / PANGO_SCALE;
    }
  }
  out.end = cg_text_layout::endIndexOfLines(layout, storage_->string(), out.lines);
  out.width = cg_text_layout::logicalSize(layout).width;
  g_object_unref(layout);
  g_object_unref(ctx);
  return out;
}

NSRange NSLayoutManager::glyphRangeForTextContainer(const std::shared_ptr<NSTextContainer>& container) const {
  if (!container || containers_.empty() || container != containers_.front()) return NSMakeRange(0, 0);
  return NSMakeRange(0, layoutIn(*container).end);
}

CGRect NSLayoutManager::usedRectForTextContainer(const std::shared_ptr<NSTextContainer>& container) const {
  if (!container) return CGRectZero;
  Layout l = layoutIn(*container);
  if (l.lines == 0) return CGRectZero;
  return CGRectMake(container->lineFragmentPadding(), 0, l.width, l.bottom);
}

void NSLayoutManager::drawGlyphsForGlyphRange(NSRange glyphs, CGPoint origin) const {
  if (!storage_ || containers_.empty() || glyphs.length == 0) return;
  const NSTextContainer& c = *containers_.front();
  Layout l = layoutIn(c);
  if (l.lines == 0) return;
  cg_text_layout::draw(cg_current_context(), *storage_, CGPointMake(origin.x + c.lineFragmentPadding(), origin.y),
                       lineWidth(c), l.bottom);
}

size_t NSLayoutManager::characterIndexForInsertionAtPoint(CGPoint point,
                                                         const std::shared_ptr<NSTextContainer>& container) const {
  if (!storage_ || !container || storage_->string().empty()) return 0;
  auto guard = cg_text_engine::lock();
  PangoContext* ctx = cg_text_engine::newContext();
  PangoLayout* layout = cg_text_layout::build(ctx, *storage_, lineWidth(*container));
  int index = 0, trailing = 0;
  const CGFloat x = point.x - container->lineFragmentPadding();
  pango_layout_xy_to_index(layout, int(x * PANGO_SCALE), int(point.y * PANGO_SCALE), &index, &trailing);
  const std::string& text = storage_->string();
  size_t byte = std::min(size_t(std::max(index, 0)), text.size());
  // Past the middle of a character: after it.
  for (int i = 0; i < trailing && byte < text.size(); ++i)
    byte = size_t(g_utf8_next_char(text.c_str() + byte) - text.c_str());
  g_object_unref(layout);
  g_object_unref(ctx);
  return cg_byte_to_utf16(text, byte);
}
