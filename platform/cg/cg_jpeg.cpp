// JPEG decoding and encoding through libjpeg-turbo, from and to memory.
// clang-format off
#include <cstddef>
#include <cstdio>  // jpeglib.h needs size_t and FILE first
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstring>

#include "platform/base/im_log.h"
#include "platform/cg/cg_image_codec.h"

namespace {

struct ErrorManager {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  const char* what;
};

void onError(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
  char msg[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, msg);
  im_log("ImageIO: JPEG %s failed: %s", e->what, msg);
  longjmp(e->jump, 1);
}
// Warnings are ignored, except running out of data: a truncated file is
// an error, not an image padded with gray.
void onMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) cinfo->err->error_exit(cinfo);
}

// Reads the orientation tag from an EXIF block (APP1), 1 when absent.
int exifOrientation(const uint8_t* p, size_t n) {
  if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return 1;
  p += 6;
  n -= 6;
  bool little = p[0] == 'I' && p[1] == 'I';
  if (!little && !(p[0] == 'M' && p[1] == 'M')) return 1;
  auto u16 = [&](size_t o) -> unsigned { return little ? p[o] | (p[o + 1] << 8) : (p[o] << 8) | p[o + 1]; };
  auto u32 = [&](size_t o) -> size_t {
    return little ? size_t(p[o]) | size_t(p[o + 1]) << 8 | size_t(p[o + 2]) << 16 | size_t(p[o + 3]) << 24
                  : size_t(p[o]) << 24 | size_t(p[o + 1]) << 16 | size_t(p[o + 2]) << 8 | size_t(p[o + 3]);
  };
  size_t ifd = u32(4);
  if (ifd > n || n - ifd < 2) return 1;
  unsigned count = u16(ifd);
  for (unsigned i = 0; i < count; ++i) {
    size_t e = ifd + 2 + size_t(i) * 12;
    if (e > n || n - e < 12) return 1;
    if (u16(e) == 0x0112) {
      unsigned v = u16(e + 8);
      return v >= 1 && v <= 8 ? int(v) : 1;
    }
  }
  return 1;
}

struct Decode {
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> cmykRow;
  bool gray = false;
  size_t width = 0, height = 0;
  int orientation = 1;
};

bool decodeInto(const uint8_t* data, size_t size, Decode* d) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onError;
  err.mgr.emit_message = onMessage;
  err.what = "decode";
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // Progressive files keep every coefficient in memory; cap what a header
  // can make the decoder reserve.
  cinfo.mem->max_memory_to_use = 768L << 20;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1) d->orientation = exifOrientation(m->data, m->data_length);
  // Every 8×8 block costs at least a bit: in the one scan of a sequential
  // file, and in the first (DC) scan of a progressive one. So a short file
  // cannot hold a huge image, and is refused before a progressive file's
  // coefficients (two bytes per pixel and component) are reserved.
  uint64_t pixels = uint64_t(cinfo.image_width) * cinfo.image_height;
  bool implausible = pixels > uint64_t(size) * 1024 + (1u << 16);
  if (pixels > kCGImageMaxDecodePixels || implausible) {
    im_log("ImageIO: JPEG decode failed: image too large");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  d->gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  cinfo.out_color_space = d->gray ? JCS_GRAYSCALE : (cmyk ? JCS_CMYK : JCS_EXT_BGRA);
  jpeg_start_decompress(&cinfo);
  d->width = cinfo.output_width;
  d->height = cinfo.output_height;
  size_t bpp = d->gray ? 1 : 4;
  d->pixels.assign(d->width * d->height * bpp, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = d->pixels.data() + size_t(cinfo.output_scanline) * d->width * bpp;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  if (cmyk) {
    // Inverted CMYK as written by common tools: each channel times K.
    for (size_t i = 0; i < d->width * d->height; ++i) {
      uint8_t* p = &d->pixels[i * 4];
      unsigned c = p[0], m = p[1], y = p[2], k = p[3];
      p[0] = uint8_t(y * k / 255);
      p[1] = uint8_t(m * k / 255);
      p[2] = uint8_t(c * k / 255);
      p[3] = 255;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

CGImageRef cg_jpeg_decode(const uint8_t* data, size_t size, int* orientation) {
  if (orientation) *orientation = 1;
  if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8) {
    im_log("ImageIO: JPEG decode failed: not a JPEG file");
    return nullptr;
  }
  auto d = std::make_unique<Decode>();
  if (!decodeInto(data, size, d.get())) return nullptr;
  if (orientation) *orientation = d->orientation;
  if (d->gray) return cg_image_from_gray8(std::move(d->pixels), d->width, d->height);
  return cg_image_from_native_bytes(std::move(d->pixels), d->width, d->height, true);
}

namespace {

struct Encode {
  std::vector<uint8_t> row;
  std::vector<uint32_t> native;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

bool encodeInto(const CGImageRef& image, CGFloat quality, Encode* e) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onError;
  err.mgr.output_message = [](j_common_ptr) {};
  err.what = "encode";
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &e->buffer, &e->size);
  const CGPixelFormat& f = image->format();
  bool gray = f.isGray() && !f.hasAlpha();
  size_t w = image->width();
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(image->height());
  cinfo.input_components = gray ? 1 : 3;
  cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  int q = int(std::lround(std::clamp<CGFloat>(quality, 0, 1) * 100));
  jpeg_set_quality(&cinfo, std::max(q, 1), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  e->row.resize(w * size_t(cinfo.input_components));
  e->native.resize(w);
  while (cinfo.next_scanline < cinfo.image_height) {
    f.toNative(image->row(cinfo.next_scanline), e->native.data(), w);
    for (size_t x = 0; x < w; ++x) {
      uint32_t p = e->native[x];
      if (gray) {
        e->row[x] = uint8_t(p);
      } else {
        e->row[x * 3] = uint8_t(p >> 16);
        e->row[x * 3 + 1] = uint8_t(p >> 8);
        e->row[x * 3 + 2] = uint8_t(p);
      }
    }
    JSAMPROW row = e->row.data();
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

bool cg_jpeg_encode(const CGImageRef& image, CGFloat quality, std::vector<uint8_t>& out) {
  out.clear();
  if (!image) return false;
  auto e = std::make_unique<Encode>();
  bool ok = encodeInto(image, quality, e.get());
  if (ok && e->buffer) out.assign(e->buffer, e->buffer + e->size);
  std::free(e->buffer);
  return ok;
}
