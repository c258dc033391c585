#pragma once
// Pango layouts of attributed strings, shared by string drawing and the
// text container classes. Callers hold cg_text_engine::lock().
#include "platform/cg/cg_context.h"
#include "platform/cg/cg_text.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;

namespace cg_text_layout {

// `width` < 0: no width limit (no wrapping). The caller unrefs the layout.
PangoLayout* build(PangoContext* ctx, const NSAttributedString& text, CGFloat width);
// Width and height of the laid-out lines.
CGSize logicalSize(PangoLayout* layout);
// How many whole lines fit in `height` (at least one when there is text)
// and the bottom of the last of them.
int linesFitting(PangoLayout* layout, CGFloat height, CGFloat* bottom);
// The UTF-16 index just past line `lines` − 1.
size_t endIndexOfLines(PangoLayout* layout, const std::string& text, int lines);
// Draws into `context` with the top-left corner of the layout at `origin`;
// `clipHeight` >= 0 keeps only what lies above origin.y + clipHeight.
void draw(const CGContextRef& context, const NSAttributedString& text, CGPoint origin, CGFloat width,
          CGFloat clipHeight);

}  // namespace cg_text_layout
