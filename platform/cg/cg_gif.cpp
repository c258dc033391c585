// The first frame of a GIF through giflib, from memory, placed on the
// file's logical screen (transparent where the frame does not reach).
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/base/im_log.h"
#include "platform/cg/cg_image_codec.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int readBytes(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  size_t want = n < 0 ? 0 : size_t(n);
  size_t take = std::min(want, r->size - r->pos);
  std::memcpy(out, r->data + r->pos, take);
  r->pos += take;
  return int(take);
}

bool fail(const char* why) {
  im_log("ImageIO: GIF decode failed: %s", why);
  return false;
}

// Transparent colour index from a graphics control block, or -1.
int transparentIndex(const GifByteType* ext) {
  if (ext[0] >= 4 && (ext[1] & 1)) return ext[4];
  return -1;
}

// One native pixel (BGRA in memory, opaque) written at `at`.
void putPixel(uint8_t* at, const GifColorType& c) {
  at[0] = c.Blue;
  at[1] = c.Green;
  at[2] = c.Red;
  at[3] = 0xFF;
}

// LZW yields at most a few thousand pixels per byte: a screen or frame
// larger than the file could fill is refused before it is allocated.
bool plausibleArea(uint64_t pixels, size_t fileSize) { return pixels <= uint64_t(fileSize) * 12000 + (1u << 16); }

bool readFrame(GifFileType* gif, int transparent, size_t fileSize, std::vector<uint8_t>& canvas) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) return fail("bad image descriptor");
  const GifImageDesc& d = gif->Image;
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  if (!map) return fail("no colour table");
  if (d.Width <= 0 || d.Height <= 0 || d.Width > 65535 || d.Height > 65535) return fail("bad frame size");
  if (!plausibleArea(uint64_t(d.Width) * uint64_t(d.Height), fileSize)) {
    return fail("frame larger than its data can hold");
  }
  std::vector<GifPixelType> line(size_t(d.Width));
  std::vector<int> order(size_t(d.Height));
  if (d.Interlace) {
    static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    size_t k = 0;
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < d.Height; y += step[pass]) order[k++] = y;
  } else {
    for (int y = 0; y < d.Height; ++y) order[size_t(y)] = y;
  }
  size_t sw = size_t(gif->SWidth), sh = size_t(gif->SHeight);
  for (int i = 0; i < d.Height; ++i) {
    if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return fail("truncated image data");
    long y = long(d.Top) + order[size_t(i)];
    if (y < 0 || size_t(y) >= sh) continue;
    for (int x = 0; x < d.Width; ++x) {
      long cx = long(d.Left) + x;
      if (cx < 0 || size_t(cx) >= sw) continue;
      int idx = line[size_t(x)];
      if (idx == transparent || idx >= map->ColorCount) continue;
      putPixel(&canvas[(size_t(y) * sw + size_t(cx)) * 4], map->Colors[idx]);
    }
  }
  return true;
}

bool decodeFirstFrame(GifFileType* gif, size_t fileSize, std::vector<uint8_t>& canvas) {
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return fail("truncated file");
    if (type == IMAGE_DESC_RECORD_TYPE) return readFrame(gif, transparent, fileSize, canvas);
    if (type == TERMINATE_RECORD_TYPE) return fail("no image");
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* ext;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return fail("bad extension");
      if (code == GRAPHICS_EXT_FUNC_CODE && ext) transparent = transparentIndex(ext);
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return fail("bad extension");
      }
    }
  }
}

}  // namespace

CGImageRef cg_gif_decode(const uint8_t* data, size_t size) {
  if (cg_image_type_of(data, size) != "com.compuserve.gif") {
    fail("not a GIF file");
    return nullptr;
  }
  Reader reader{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, readBytes, &error);
  if (!gif) {
    fail(GifErrorString(error));
    return nullptr;
  }
  size_t w = size_t(gif->SWidth), h = size_t(gif->SHeight);
  CGImageRef image;
  // The whole screen is allocated (a frame may cover only part of it): it
  // is checked against the limit and the data, and the frame again when
  // it is read. The canvas is the image's own bytes: nothing is copied
  // once the frame is drawn.
  if (w == 0 || h == 0 || uint64_t(w) * h > kCGImageMaxDecodePixels || !plausibleArea(uint64_t(w) * h, size)) {
    fail("bad screen size");
  } else {
    std::vector<uint8_t> canvas(w * h * 4, 0);
    if (decodeFirstFrame(gif, size, canvas)) image = cg_image_from_native_bytes(std::move(canvas), w, h, false);
  }
  DGifCloseFile(gif, &error);
  return image;
}
