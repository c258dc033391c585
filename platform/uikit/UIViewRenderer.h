#pragma once
// Draws view trees through Core Graphics: backgrounds (pattern colours
// too), shadows, rounded corners and clipping, layer contents, each view's
// drawRect, free-standing sublayers (gradients), subviews and borders, in
// that order, with alpha and transforms applied. User space is the view's
// bounds space, y down.
#include <memory>
#include <string>

#include "platform/cg/cg_context.h"
#include "platform/uikit/UIView.h"

class UIImage;

// Draws `view` into `ctx`, whose user space must already be the view's
// superview space (y down); `asRoot` draws it in its own bounds space
// instead (its centre and transform ignored, and drawn even when hidden).
void UIViewRenderInContext(const std::shared_ptr<UIView>& view, const CGContextRef& ctx, bool asRoot = true);
// The two halves of a tree painted around one of its views (`cut`), for a
// screen that draws that view itself between them: kBelow is everything
// painted before it (ancestors' backgrounds and contents, earlier
// siblings), kAbove everything painted after it (later siblings, the
// ancestors' borders). The cut view and its subviews are in neither;
// ancestors' transforms and clips apply to both. `root` is drawn as root.
enum class UIViewRenderPart { kBelow, kAbove };
void UIViewRenderAroundView(const std::shared_ptr<UIView>& root, const UIView* cut, UIViewRenderPart part,
                            const CGContextRef& ctx);
// A premultiplied BGRA bitmap of the view's bounds at `scale`, transparent
// where nothing is drawn (white under everything when `opaque`). Runs
// pending layout first.
CGImageRef UIViewRenderImage(const std::shared_ptr<UIView>& view, CGFloat scale = 1, bool opaque = false);
// Renders and writes a PNG file; false when writing fails.
bool UIViewWritePNG(const std::shared_ptr<UIView>& view, const std::string& path, CGFloat scale = 1);
// Draws `image` upright into `rect` of a y-down user space.
void UIDrawImageInRect(const CGContextRef& ctx, const CGImageRef& image, CGRect rect);
// Draws an image into `rect` keeping its cap insets at their size (nine
// parts: corners as they are, edges stretched along, the middle both ways).
void UIDrawResizableImageInRect(const CGContextRef& ctx, const UIImage& image, CGRect rect);
