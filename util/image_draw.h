#pragma once
// Internal to the image helpers: drawing a UIImage upright, in its own
// orientation, into a bitmap context with y-up user space.
#include "util/image.h"

// Draws `image` into `rect` (y-down coordinates, origin at the top-left
// corner of the bitmap) of `context`, whose height in pixels is `height`.
void image_draw_upright(const CGContextRef& context, const UIImageRef& image, CGRect rect,
                        CGFloat height);
// An 8-bit gray context without alpha of the image's size in points,
// filled with 255, with the image drawn over it; nullptr for an empty image.
CGContextRef image_gray_over_white(const UIImageRef& image);
