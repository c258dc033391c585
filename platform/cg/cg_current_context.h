#pragma once
// The per-thread stack of current drawing contexts that UIKit-level drawing
// (images, strings) draws into. The UIKit image-context functions and
// push/pop are built on it.
#include "platform/cg/cg_context.h"

// The top of the calling thread's stack, or nullptr.
CGContextRef cg_current_context();
void cg_push_context(CGContextRef context);
// Removes the top; does nothing on an empty stack.
void cg_pop_context();
