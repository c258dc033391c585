#pragma once
// Image and bitmap helpers shared by the whole application: the engine's
// standard bitmap context, icon tinting, gray-art colouring, cropping,
// padding, scaling, rotating, orientation codes, the checkerboard behind
// transparent art, a vertical flip and the gray JPEG and PNG writers.
//
// The standard bitmap context is 8 bits per channel, 4 bytes per pixel,
// 4 × width bytes per row, device RGB with premultiplied alpha first in
// 32-bit little-endian order: bytes blue, green, red, alpha, so a pixel read
// as a 32-bit integer is 0xAARRGGBB (the CPU layout of gpu_format_rgba8unorm).
//
// Orientation codes 0..7 follow UIImageOrientation: 0 as is, 1 turned 180°,
// 2 turned −90°, 3 turned 90°, 4..7 the same mirrored left to right.
//
// Nothing here keeps state. Functions that use the current UIKit context
// (graphics_push_context, image_rotated_by_degrees) belong on the main
// thread; the others may run on any thread.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/cg/cg_affine_transform.h"
#include "platform/cg/cg_context.h"
#include "platform/cg/cg_geometry.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"

using UIImageRef = std::shared_ptr<UIImage>;
using UIColorRef = std::shared_ptr<UIColor>;

// ---- bitmap contexts ----
// A zeroed standard context; nullptr when it cannot be made.
CGContextRef bitmap_context_create(uint32_t width, uint32_t height);
void bitmap_context_release(CGContextRef& context);
CGContextRef graphics_get_current_context();
void graphics_push_context(CGContextRef context);
void graphics_pop_context();

// ---- images ----
// A tinted copy when the image has at least one fully clear pixel; the
// image itself otherwise.
UIImageRef image_tinted_with_color(const UIImageRef& image, const UIColorRef& color);
// Black becomes the colour, white becomes transparent (scale 1).
UIImageRef image_colorized_from_gray(const UIImageRef& image, const UIColorRef& color);
// The part inside `rect` (pixels); the input itself for nil or a null rect.
UIImageRef image_cropped_to_rect(const UIImageRef& image, CGRect rect);
// An 8-bit gray image (scale 1) of `width` bytes per row.
UIImageRef image_from_gray_bytes(const uint8_t* bytes, uint32_t width, uint32_t height);
// The image itself when square; else centred on a transparent square of
// the larger side.
UIImageRef image_square_padded(const UIImageRef& image);
UIImageRef image_scaled_to_size(const UIImageRef& image, CGFloat width, CGFloat height);
// Turned about its centre; the image itself for 0.
UIImageRef image_rotated_by_degrees(const UIImageRef& image, float degrees);
UIImageRef image_flipped_vertically(const UIImageRef& image);
// 8-pixel squares, light gray (240) at the origin and white; RGBA bytes.
CGImageRef checkerboard_image_create(uint32_t width, uint32_t height);

// ---- orientation ----
int orientation_code_value(int code);
// An image of the context's pixels in that orientation; nil above 7.
// Codes 1, 4 and 5 reflect the caller's context in place.
UIImageRef bitmap_context_oriented(const CGContextRef& context, int code);
int transform_orientation_code(CGAffineTransform transform);
bool orientation_swaps_axes(int code);
CGAffineTransform orientation_transform(int code, CGFloat width, CGFloat height);

// ---- files ----
// True when the file is a JPEG image; false when it cannot be opened.
bool image_file_is_jpeg(const std::string& path);
// The image as 8-bit gray over white, written to `path` as JPEG (not
// atomically). Returns the gray image, or nil when encoding or writing fails.
UIImageRef image_save_gray_jpeg(const UIImageRef& image, const std::string& path, float quality);
// The image as 8-bit gray over white, written to `path` as PNG. Returns the
// gray image, or nil when the file cannot be opened or written.
UIImageRef image_write_png(const UIImageRef& image, const std::string& path);
