// Image files: the JPEG test and the two gray writers.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_image_codec.h"
#include "util/image.h"
#include "util/image_draw.h"

namespace {

void png_error_handler(png_structp png, png_const_charp message) {
  std::fprintf(stderr, "writepng error: %s\n", message);
  png_longjmp(png, 1);
}

void png_warning_handler(png_structp, png_const_charp) {}

// Writes the gray rows; false on any libpng error (already reported).
bool write_gray_png(FILE* file, const uint8_t* pixels, size_t width, size_t height, size_t stride) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_handler, png_warning_handler);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_bytep> rows(height);
  for (size_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + y * stride);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool image_file_is_jpeg(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t head[3] = {};  // the type shows in the first bytes
  in.read(reinterpret_cast<char*>(head), sizeof head);
  return cg_image_type_of(head, size_t(in.gcount())) == "public.jpeg";
}

UIImageRef image_save_gray_jpeg(const UIImageRef& image, const std::string& path, float quality) {
  CGContextRef gray = image_gray_over_white(image);
  if (!gray) return nullptr;
  UIImageRef result = UIImage::imageWithCGImage(CGBitmapContextCreateImage(gray), 1);
  NSAny data = UIImageJPEGRepresentation(result, quality);
  if (data.isNil()) return nullptr;
  const NSBytes& bytes = data.bytes();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return nullptr;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fclose(file) == 0 && ok;
  return ok ? result : nullptr;
}

UIImageRef image_write_png(const UIImageRef& image, const std::string& path) {
  CGContextRef gray = image_gray_over_white(image);
  if (!gray) return nullptr;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return nullptr;
  bool ok = write_gray_png(file, static_cast<const uint8_t*>(CGBitmapContextGetData(gray)),
                           CGBitmapContextGetWidth(gray), CGBitmapContextGetHeight(gray),
                           CGBitmapContextGetBytesPerRow(gray));
  ok = std::fclose(file) == 0 && ok;
  if (!ok) return nullptr;
  return UIImage::imageWithCGImage(CGBitmapContextCreateImage(gray), 1);
}
