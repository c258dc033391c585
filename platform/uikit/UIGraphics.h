#pragma once
// The current drawing context and image contexts. Each thread has its own
// stack of current contexts; an image context is a bitmap of the given
// size in points times the scale, with a y-down user space in points.
#include <memory>

#include "platform/cg/cg_context.h"

class UIImage;

// Opens an image context and makes it current. Scale 0 or below means the
// main screen's scale. Opaque contexts have no alpha. A size with
// no pixels opens nothing (and logs).
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
void UIGraphicsBeginImageContext(CGSize size);  // not opaque, scale 1
// The current context (an image context, or one pushed), or nullptr.
CGContextRef UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(CGContextRef context);
void UIGraphicsPopContext();
// An image of the current image context (with its scale); nullptr when the
// current context is not an image context.
std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext();
// Closes the current image context (only when the current context is one).
void UIGraphicsEndImageContext();
