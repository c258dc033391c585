#include "platform/cg/cg_text_layout.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/cg/cg_current_context.h"
#include "platform/cg/cg_text_engine.h"

namespace cg_text_layout {
namespace {

const CTFontRef& defaultFont() {
  static const CTFontRef font = CTFontCreateWithName("Helvetica", 12);
  return font;
}

void addRunAttributes(PangoAttrList* list, const std::string& text, const NSAttributedString::Run& run) {
  auto start = guint(cg_utf16_to_byte(text, run.range.location));
  auto end = guint(cg_utf16_to_byte(text, run.range.end()));
  const CTFontRef& font = run.attributes.font ? run.attributes.font : defaultFont();
  PangoAttribute* attrs[4] = {};
  int n = 0;
  if (font) attrs[n++] = pango_attr_font_desc_new(font->pangoDescription());
  CGFloat c[4] = {0, 0, 0, 1};
  if (run.attributes.foregroundColor) run.attributes.foregroundColor->rgba(c);
  auto u16 = [](CGFloat v) { return guint16(std::clamp<CGFloat>(v, 0, 1) * 65535 + 0.5); };
  attrs[n++] = pango_attr_foreground_new(u16(c[0]), u16(c[1]), u16(c[2]));
  attrs[n++] = pango_attr_foreground_alpha_new(std::max<guint16>(1, u16(c[3])));
  if (run.attributes.kern != 0) attrs[n++] = pango_attr_letter_spacing_new(int(run.attributes.kern * PANGO_SCALE));
  for (int i = 0; i < n; ++i) {
    attrs[i]->start_index = start;
    attrs[i]->end_index = end;
    pango_attr_list_insert(list, attrs[i]);
  }
}

// The width of the layout's widest line, unwrapped.
CGFloat naturalWidth(PangoLayout* layout) {
  int w = 0, h = 0;
  pango_layout_get_size(layout, &w, &h);
  return CGFloat(w) / PANGO_SCALE;
}

void applyParagraph(PangoLayout* layout, const NSParagraphStyle& p, CGFloat width) {
  if (p.lineSpacing != 0) pango_layout_set_spacing(layout, int(p.lineSpacing * PANGO_SCALE));
  switch (p.alignment) {
    case NSTextAlignmentCenter:
      pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
      break;
    case NSTextAlignmentRight:
      pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
      break;
    case NSTextAlignmentJustified:
      pango_layout_set_justify(layout, TRUE);
      break;
    default:
      pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
      break;
  }
  if (width < 0) return;
  // Clipped text stays on its lines: the width only places it, and only
  // while the text fits (wider text starts at the left and is cut off).
  if (p.lineBreakMode == NSLineBreakByClipping && naturalWidth(layout) > width) return;
  pango_layout_set_width(layout, int(width * PANGO_SCALE));
  switch (p.lineBreakMode) {
    case NSLineBreakByCharWrapping:
      pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
      break;
    case NSLineBreakByTruncatingHead:
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_START);
      break;
    case NSLineBreakByTruncatingMiddle:
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
      break;
    case NSLineBreakByTruncatingTail:
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      break;
    case NSLineBreakByClipping:
      break;
    default:
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
      break;
  }
}

}  // namespace

PangoLayout* build(PangoContext* ctx, const NSAttributedString& text, CGFloat width) {
  PangoLayout* layout = pango_layout_new(ctx);
  pango_layout_set_text(layout, text.string().c_str(), int(text.string().size()));
  PangoAttrList* list = pango_attr_list_new();
  for (const auto& run : text.runs()) addRunAttributes(list, text.string(), run);
  // Words broken across lines get no hyphen, as on the platform.
  pango_attr_list_insert(list, pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(layout, list);
  pango_attr_list_unref(list);
  // An empty string still takes its line height from the font it would use.
  NSStringAttributes first = text.attributesAtIndex(0);
  const CTFontRef& font = first.font ? first.font : defaultFont();
  if (font) pango_layout_set_font_description(layout, font->pangoDescription());
  applyParagraph(layout, first.paragraphStyle, width);
  return layout;
}

CGSize logicalSize(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return {CGFloat(logical.width) / PANGO_SCALE, CGFloat(logical.height) / PANGO_SCALE};
}

int linesFitting(PangoLayout* layout, CGFloat height, CGFloat* bottom) {
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  int count = 0;
  CGFloat last = 0;
  do {
    PangoRectangle r;
    pango_layout_iter_get_line_extents(it, nullptr, &r);
    CGFloat b = CGFloat(r.y + r.height) / PANGO_SCALE;
    if (count > 0 && b > height + 1e-6) break;
    last = b;
    ++count;
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  if (bottom) *bottom = last;
  return count;
}

size_t endIndexOfLines(PangoLayout* layout, const std::string& text, int lines) {
  if (lines <= 0) return 0;
  int total = pango_layout_get_line_count(layout);
  if (lines >= total) return cg_byte_to_utf16(text, text.size());
  PangoLayoutLine* next = pango_layout_get_line_readonly(layout, lines);
  return cg_byte_to_utf16(text, size_t(next->start_index));
}

void draw(const CGContextRef& context, const NSAttributedString& text, CGPoint origin, CGFloat width,
          CGFloat clipHeight) {
  if (!context || text.string().empty()) return;
  auto guard = cg_text_engine::lock();
  PangoContext* measureCtx = cg_text_engine::newContext();
  PangoLayout* probe = build(measureCtx, text, width);
  PangoRectangle ink, logical;
  pango_layout_get_extents(probe, &ink, &logical);
  g_object_unref(probe);
  g_object_unref(measureCtx);
  CGFloat x0 = std::min(ink.x, logical.x) / CGFloat(PANGO_SCALE),
          y0 = std::min(ink.y, logical.y) / CGFloat(PANGO_SCALE);
  CGFloat x1 = std::max(ink.x + ink.width, logical.x + logical.width) / CGFloat(PANGO_SCALE);
  CGFloat y1 = std::max(ink.y + ink.height, logical.y + logical.height) / CGFloat(PANGO_SCALE);
  CGRect box = CGRectMake(origin.x + x0 - 2, origin.y + y0 - 2, x1 - x0 + 4, y1 - y0 + 4);
  const CGContext::GState& state = context->gstate();
  context->render(CGRectApplyAffineTransform(box, state.ctm), [&](cairo_t* cr) {
    if (clipHeight >= 0) {
      cairo_rectangle(cr, box.origin.x, origin.y, box.size.width, clipHeight);
      cairo_clip(cr);
    }
    bool fade = state.alpha < 1;
    if (fade) cairo_push_group(cr);
    PangoContext* ctx = cg_text_engine::newContext(cr, state.antialias);
    PangoLayout* layout = build(ctx, text, width);
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    g_object_unref(ctx);
    if (fade) {
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, state.alpha);
    }
  });
}

}  // namespace cg_text_layout
