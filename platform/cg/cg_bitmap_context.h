#pragma once
// Bitmap contexts: 8-bit RGB with premultiplied alpha first or last (or
// skipped), in default or 32-bit little-endian order; 8-bit and 16-bit
// gray without alpha. BGRA premultiplied-first little-endian is Cairo's
// own layout and is drawn in place.
#include "platform/cg/cg_context.h"

// With `data` nullptr the context owns zeroed memory. `bytesPerRow` 0
// picks the tightest row (rounded up to 4 bytes for owned memory). Nullptr for a layout this system cannot draw
// into, a zero size, or rows too short.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent, size_t bytesPerRow,
                                   const CGColorSpaceRef& space, CGBitmapInfo bitmapInfo);
void* CGBitmapContextGetData(const CGContextRef& c);
size_t CGBitmapContextGetWidth(const CGContextRef& c);
size_t CGBitmapContextGetHeight(const CGContextRef& c);
size_t CGBitmapContextGetBytesPerRow(const CGContextRef& c);
size_t CGBitmapContextGetBitsPerComponent(const CGContextRef& c);
size_t CGBitmapContextGetBitsPerPixel(const CGContextRef& c);
CGColorSpaceRef CGBitmapContextGetColorSpace(const CGContextRef& c);
CGBitmapInfo CGBitmapContextGetBitmapInfo(const CGContextRef& c);
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(const CGContextRef& c);
// An image holding a copy of the context's pixels (same layout).
CGImageRef CGBitmapContextCreateImage(const CGContextRef& c);
