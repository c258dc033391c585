// PNG decoding and encoding through libpng, from and to memory.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/base/im_log.h"
#include "platform/cg/cg_image_codec.h"

namespace {

struct PngReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void png_read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (n > r->size - r->pos) png_error(png, "read past the end of the data");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}

void pngError(png_structp png, png_const_charp msg) {
  im_log("ImageIO: PNG decode failed: %s", msg);
  png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Everything the decoder allocates lives here, outside the frame that
// setjmp returns into.
struct PngDecode {
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  bool gray = false;
  size_t width = 0, height = 0;
};

bool png_decode_into(const uint8_t* data, size_t size, PngDecode* d) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngReader reader{data, size, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, png_read_bytes);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // Fuzzed inputs almost never carry matching checksums: accept them, so
  // the decoder behind the chunk reader is what gets exercised.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
#endif
  png_set_user_limits(png, 1u << 20, 1u << 20);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (uint64_t(w) * h > kCGImageMaxDecodePixels) png_error(png, "image too large");
  // Deflate packs at most about 1032 bytes into one, so a file this short
  // cannot hold so many rows: refuse before allocating for them.
  if (uint64_t(png_get_rowbytes(png, info) + 1) * h > uint64_t(size) * 1100 + (1u << 16))
    png_error(png, "image larger than its data can hold");
  int type = png_get_color_type(png, info);
  bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_strip_16(png);
  png_set_packing(png);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  d->gray = type == PNG_COLOR_TYPE_GRAY && !hasTrns;
  if (!d->gray) {
    if (hasTrns) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  size_t rowBytes = png_get_rowbytes(png, info);
  size_t expected = size_t(w) * (d->gray ? 1 : 4);
  if (rowBytes != expected) png_error(png, "unexpected row layout");
  d->width = w;
  d->height = h;
  d->pixels.resize(rowBytes * h);
  d->rows.resize(h);
  for (size_t y = 0; y < h; ++y) d->rows[y] = d->pixels.data() + y * rowBytes;
  png_read_image(png, d->rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

CGImageRef cg_png_decode(const uint8_t* data, size_t size) {
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
    im_log("ImageIO: PNG decode failed: not a PNG file");
    return nullptr;
  }
  auto d = std::make_unique<PngDecode>();
  if (!png_decode_into(data, size, d.get())) return nullptr;
  if (d->gray) return cg_image_from_gray8(std::move(d->pixels), d->width, d->height);
  // Straight BGRA to premultiplied, in place.
  bool opaque = true;
  uint8_t* p = d->pixels.data();
  for (size_t i = 0, n = d->width * d->height; i < n; ++i, p += 4) {
    unsigned a = p[3];
    if (a == 255) continue;
    opaque = false;
    for (int k = 0; k < 3; ++k) p[k] = uint8_t((p[k] * a + 127) / 255);
  }
  return cg_image_from_native_bytes(std::move(d->pixels), d->width, d->height, opaque);
}

namespace {

void writeBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void flushNothing(png_structp) {}
void pngWriteError(png_structp png, png_const_charp msg) {
  im_log("ImageIO: PNG encode failed: %s", msg);
  png_longjmp(png, 1);
}

struct PngEncode {
  std::vector<uint8_t> row;
  std::vector<uint32_t> native;
};

bool png_encode_into(const CGImageRef& image, std::vector<uint8_t>* out, PngEncode* e, const CGPngOptions& options) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngWriteError, pngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  const CGPixelFormat& f = image->format();
  bool gray = f.kind == CGPixelFormat::kGray8 || f.kind == CGPixelFormat::kGray16;
  bool alpha = f.hasAlpha() && options.keepAlpha;
  size_t w = image->width(), h = image->height();
  int channels = gray ? 1 : (alpha ? 4 : 3);
  png_set_write_fn(png, out, writeBytes, flushNothing);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8,
               gray ? PNG_COLOR_TYPE_GRAY : (alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB), PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_text software{};
  if (!options.software.empty()) {
    software.compression = PNG_TEXT_COMPRESSION_NONE;
    software.key = const_cast<png_charp>("Software");
    software.text = const_cast<png_charp>(options.software.c_str());
    software.text_length = options.software.size();
    png_set_text(png, info, &software, 1);
  }
  png_write_info(png, info);
  e->row.resize(w * size_t(channels));
  e->native.resize(w);
  for (size_t y = 0; y < h; ++y) {
    if (f.kind == CGPixelFormat::kGray8) {
      std::memcpy(e->row.data(), image->row(y), w);
    } else {
      f.toNative(image->row(y), e->native.data(), w);
      for (size_t x = 0; x < w; ++x) {
        uint32_t p = e->native[x];
        unsigned a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        uint8_t* o = &e->row[x * size_t(channels)];
        if (gray) {
          o[0] = uint8_t(r);
          continue;
        }
        if (alpha && a && a < 255) {
          r = std::min(255u, (r * 255 + a / 2) / a);
          g = std::min(255u, (g * 255 + a / 2) / a);
          b = std::min(255u, (b * 255 + a / 2) / a);
        }
        o[0] = uint8_t(r);
        o[1] = uint8_t(g);
        o[2] = uint8_t(b);
        if (alpha) o[3] = uint8_t(a);
      }
    }
    png_write_row(png, e->row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool cg_png_encode(const CGImageRef& image, std::vector<uint8_t>& out) {
  out.clear();
  if (!image) return false;
  auto e = std::make_unique<PngEncode>();
  return png_encode_into(image, &out, e.get(), CGPngOptions{});
}

bool cg_png_encode_with(const CGImageRef& image, const CGPngOptions& options, std::vector<uint8_t>& out) {
  out.clear();
  if (!image) return false;
  auto e = std::make_unique<PngEncode>();
  return png_encode_into(image, &out, e.get(), options);
}
