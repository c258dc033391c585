#pragma once
// Image file codecs: PNG (libpng), JPEG (libjpeg-turbo) and the first frame
// of GIF (giflib), recognised by content. Decoders never read past the
// bytes they are given; on a truncated or corrupt file they log one line
// and give nullptr.
//
// Decoded layouts: gray files without alpha become 8-bit gray images;
// everything else becomes native BGRA (premultiplied first, 32-bit little
// endian; alpha skipped when the file has none).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cg/cg_image.h"

// "public.png", "public.jpeg", "com.compuserve.gif", or "" when unknown.
std::string cg_image_type_of(const uint8_t* data, size_t size);

CGImageRef cg_png_decode(const uint8_t* data, size_t size);
// `exifOrientation` (may be nullptr) receives the file's orientation tag,
// 1..8, or 1 when it has none.
CGImageRef cg_jpeg_decode(const uint8_t* data, size_t size, int* exifOrientation);
CGImageRef cg_gif_decode(const uint8_t* data, size_t size);

// Gray images are written as 8-bit gray; colour images as 8-bit RGBA with
// straight alpha, or RGB when they have no alpha. False on failure.
bool cg_png_encode(const CGImageRef& image, std::vector<uint8_t>& out);
// The same with choices: `keepAlpha` false writes RGB (colours as stored,
// that is, over black); a non-empty `software` becomes a "Software" text chunk.
struct CGPngOptions {
  bool keepAlpha = true;
  std::string software;
};
bool cg_png_encode_with(const CGImageRef& image, const CGPngOptions& options, std::vector<uint8_t>& out);
// Quality 0..1. Gray images are written as gray JPEG; alpha is dropped
// (colours stay premultiplied, that is, over black).
bool cg_jpeg_encode(const CGImageRef& image, CGFloat quality, std::vector<uint8_t>& out);

// The pixel size a PNG (IHDR), JPEG (first frame header) or GIF (logical
// screen) declares, read from its header without decoding; false when the
// bytes are none of these or the header is cut short. Nothing is checked
// beyond the header: the image may still fail to decode.
bool cg_image_pixel_size(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height);

// Largest pixel count a decoder accepts.
inline constexpr uint64_t kCGImageMaxDecodePixels = uint64_t(1) << 28;
