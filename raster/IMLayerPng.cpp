// The layer as a PNG: encoded row by row as straight-alpha RGBA into memory
// (IMPngEncoder), and streamed back in a tile row at a time into shared
// tile memory, with blank tiles recycled instead of kept.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "gpu/im.h"
#include "platform/base/im_log.h"
#include "platform/base/im_thread.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_image_codec.h"
#include "platform/cg/cg_image_source.h"
#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIImage.h"
#include "raster/IMLayer.h"
#include "raster/IMPngEncoder.h"
#include "util/device.h"
#include "util/image.h"

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The length is tested first, so shorter data is turned down without memcmp reading past its end.
bool hasPngSignature(const NSBytes& bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0;
}

// A file next to `path` that the finished PNG is renamed from.
std::string temporaryPathFor(const std::string& path, FILE** file) {
  // The name stays in the directory of `path`, so the rename in pngSave doesn't cross file
  // systems.
  std::string name = path + ".XXXXXX";
  // mkstemp writes the chosen characters over the X's in `name`, so the string returned is the
  // file's real name.
  int fd = mkstemp(name.data());
  *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (fd >= 0 && !*file) close(fd);
  return name;
}

// A read position in borrowed memory: the bytes must stay valid until libpng is done. `offset`
// never passes `length`, because readData checks before it advances.
struct PngSource {
  const uint8_t* bytes;
  size_t length, offset;
};

// Serves the data in order; a read past the end is a decoding error, so a
// truncated file fails instead of decoding stale bytes.
void readData(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // Comparing with what is left avoids a sum that could overflow. png_error doesn't return: it
  // jumps to the setjmp in readPng.
  if (source->length - source->offset < length) png_error(png, "unexpected end of PNG data");
  std::memcpy(out, source->bytes + source->offset, length);
  source->offset += length;
}

// Brings the PNG colour types to 8-bit RGBA, the layout readPng checks for by row length.
// png_read_update_info has to come last, since it makes png_get_rowbytes report the transformed
// row.
void setReadTransforms(png_structp png, png_infop info) {
  const int colorType = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
  if (depth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
  } else if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  // Gives opaque images an alpha of 255. Where tRNS has already produced an alpha channel, libpng
  // adds no filler.
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
}

}  // namespace

// One tile of the PNG loader: locked shared memory, blank while every pixel
// copied into it was zero.
struct IMTileLoad {
  bool blank = true;
  uint8_t* lockedPtr = nullptr;
  uint32_t stride = 0;
  std::shared_ptr<SketchLayerTile> tile;
  // Gives back locks that are still held, on spare records in the pool as well as on a tile row
  // cut short by an error. readPngTileRow clears lockedPtr once it has unlocked a tile, so a tile
  // kept by the layer isn't unlocked twice.
  ~IMTileLoad() {
    if (tile && lockedPtr) tile->unlockBits();
  }
};

// Passes the layer's rows to an encoder that writes to `out`. After a row fails, the remaining
// ones are visited but no longer encoded, and `out` is emptied so that no partial PNG is left.
bool IMLayer::pngEncode(NSBytes& out, bool yDown, const std::function<void(float)>& progress) {
  const uint32_t width = uint32_t(_size.width), height = uint32_t(_size.height);
  IMPngEncoder encoder(width, height, out);
  bool ok = true;
  exportRowsWithBlock(
      [&](uint32_t n, const uint8_t* row) {
        ok = ok && encoder.addRow(row);
        // Reports at rows 0, 256, 512 and so on: at a height of 1024, row 256 gives 257 / 1024,
        // about 0.25. `progress` is called untested, so it must hold a function.
        if (ok && n % 256 == 0) progress(float(n + 1) / float(height));
      },
      !yDown, true);
  if (ok && encoder.finish()) return true;
  out.clear();
  return false;
}

// Encodes in memory first, so a failed encoding never touches the disk. `flush` also waits for the
// data to be synced before the rename.
bool IMLayer::pngSave(const std::string& path, bool yDown, const std::function<void(float)>& progress, bool flush) {
  NSBytes bytes;
  if (!pngEncode(bytes, yDown, progress)) return false;
  FILE* file = nullptr;
  const std::string temporary = temporaryPathFor(path, &file);
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fflush has to come first: fsync doesn't see bytes that are still in the stdio buffer.
  if (ok && flush) ok = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  // fclose stands on the left so that the file is closed even after a failed write. Its result
  // counts too, because the last buffered bytes may be written only here.
  ok = (std::fclose(file) == 0) && ok;
  // The old file is replaced only by a complete one.
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    std::remove(temporary.c_str());
    return false;
  }
  progress(1.0f);
  return true;
}

// Tops the pool up to one locked tile per column. Blank tiles come back to it, so if 3 of 4 in a
// row were blank, the next call makes only one. A failed lock ends the filling early, and
// readPngTileRow notices the shortage.
void IMLayer::refillTileLoads(std::vector<std::unique_ptr<IMTileLoad>>& pool) {
  dispatch_sync(dispatch_get_main_queue(), [&] {
    while (pool.size() < size_t(_xTiles)) {
      auto record = std::make_unique<IMTileLoad>();
      record->tile = std::make_shared<SketchLayerTile>(CGSizeMake(_tileSize, _tileSize));
      record->lockedPtr = static_cast<uint8_t*>(record->tile->lockBitsWithStride(&record->stride));
      if (!record->lockedPtr) return;
      pool.push_back(std::move(record));
    }
  });
}

// libpng errors jump out of here, so every record lives in the caller's
// lists (`work` and `pool`), whose owner frame survives the jump.
void IMLayer::readPngTileRow(png_struct* png, uint32_t row, bool upsideDown, uint8_t* rowBuffer,
                             std::vector<std::unique_ptr<IMTileLoad>>& pool,
                             std::vector<std::unique_ptr<IMTileLoad>>& work) {
  const uint32_t width = uint32_t(_size.width), height = uint32_t(_size.height);
  refillTileLoads(pool);
  work.clear();
  for (int32_t i = 0; i < _xTiles && !pool.empty(); i++) {
    work.push_back(std::move(pool.back()));
    pool.pop_back();
    // Only records whose copied pixels were all zero return to the pool, so the flag can be set
    // again without clearing the memory.
    work.back()->blank = true;
  }
  // Raised through libpng so that it ends the load by the same route as a decoding error.
  if (work.size() < size_t(_xTiles)) png_error(png, "out of tile memory");
  // The last tile row can be partial: a height of 600 with tiles of 256 leaves 600 - 512 = 88
  // lines for row 2.
  const uint32_t n = std::min(_tileSize, height - row * _tileSize);
  for (uint32_t j = 0; j < n; j++) {
    const uint32_t local = upsideDown ? n - 1 - j : j;
    png_read_row(png, rowBuffer, nullptr);
    for (uint32_t i = 0; i < uint32_t(_xTiles); i++) {
      IMTileLoad& record = *work[i];
      const uint32_t count = std::min(_tileSize, width - i * _tileSize);
      uint8_t* dst = record.lockedPtr + size_t(local) * record.stride;
      std::memcpy(dst, rowBuffer + size_t(i) * _tileSize * 4, size_t(count) * 4);
      // The scan stops for good at the first nonzero pixel. It compares all 32 bits, so a
      // transparent pixel that still carries colour keeps the tile.
      if (record.blank) {
        const uint32_t* px = reinterpret_cast<const uint32_t*>(dst);
        for (uint32_t k = 0; k < count && record.blank; k++) record.blank = px[k] == 0;
      }
    }
  }
  for (uint32_t i = 0; i < uint32_t(_xTiles); i++) {
    // A blank tile goes back still locked, ready for the next tile row.
    if (work[i]->blank) {
      pool.push_back(std::move(work[i]));
      continue;
    }
    work[i]->tile->unlockBits();
    work[i]->lockedPtr = nullptr;
    slot(i, row) = work[i]->tile;
  }
  work.clear();
}

// Straight RGBA from the file becomes premultiplied BGRA, for every tile in
// one compute pass.
void IMLayer::convertLoadedTiles() {
  auto convert = [this] {
    const uint32_t options = uint32_t(im_convert_rb_swizzle) |
                             uint32_t(im_color_space_is_srgb() ? im_convert_premult_linear : im_convert_premult_gamma);
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("tile convert");
    gpu_encoder enc = gpu_compute_begin(cmds);
    for (auto& tile : _buffers) {
      if (!tile) continue;
      gpu_buffer buffer = tile->gpuBuffer();
      // Source and target are the same buffer, so a loaded tile must pass here once: a second run
      // would swap red and blue back and multiply by alpha again.
      im_compute_convert(enc, buffer, buffer, options);
      tile->gpuAccessedWith(cmds);
    }
    gpu_compute_end(enc);
    gpu_destroy_encoder(enc);
    gpu_cmdbuf_commit(cmds);
    gpu_destroy_cmdbuf(cmds);
  };
  // Off the main thread the conversion is only queued, so the tiles may still hold straight RGBA
  // when pngLoad returns.
  if (im_is_main_thread()) {
    convert();
  } else {
    dispatch_async(dispatch_get_main_queue(), convert);
  }
}

// Checks the header against the layer's size, then decodes one tile row at a time. When it returns
// false some slots may already hold new tiles, which is why pngLoad keeps a copy of the old list.
bool IMLayer::readPng(png_struct* png, png_info* info, bool upsideDown) {
  std::vector<std::unique_ptr<IMTileLoad>> pool, work;
  std::vector<uint8_t> rowBuffer;
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const uint32_t fileWidth = png_get_image_width(png, info), fileHeight = png_get_image_height(png, info);
  const uint32_t width = uint32_t(_size.width), height = uint32_t(_size.height);
  if (fileWidth != width || fileHeight != height) {
    im_log("Load expected %d x %d got %d x %d", int(width), int(height), int(fileWidth), int(fileHeight));
    return false;
  }
  setReadTransforms(png, info);
  // readPngTileRow copies 4 bytes for each pixel, so a row of any other length is refused.
  if (png_get_rowbytes(png, info) != size_t(width) * 4) return false;
  rowBuffer.resize(size_t(width) * 8);
  for (uint32_t i = 0; i < uint32_t(_yTiles); i++)
    readPngTileRow(png, upsideDown ? uint32_t(_yTiles) - 1 - i : i, upsideDown, rowBuffer.data(), pool, work);
  return true;
}

// Decodes straight into the layer's tiles, so the image must have exactly the layer's size;
// otherwise it returns false with the old tiles back in place.
bool IMLayer::pngLoad(const NSBytes& data, bool upsideDown) {
  if (!hasPngSignature(data)) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    if (png) png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngSource source{data.data(), data.size(), 0};
  png_set_read_fn(png, &source, readData);
  // A failed load takes back the tiles it placed: they hold unconverted
  // pixels of a partly read file.
  const std::vector<std::shared_ptr<SketchLayerTile>> before = _buffers;
  const bool ok = readPng(png, info, upsideDown);
  // Reached after errors too, since readPng turns a libpng jump into an ordinary return.
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    _buffers = before;
    return false;
  }
  if (!isEmpty()) convertLoadedTiles();
  return true;
}

// Tries in turn a PNG of the layer's size, an image the platform can decode, raw pixels of the
// layer's size and raw pixels of a listed screen size. A PNG of another size fails the first step
// and is fitted by the second. Data that matches nothing changes nothing.
void IMLayer::loadFromData(const NSBytes& data) {
  if (hasPngSignature(data) && pngLoad(data, true)) return;
  const uint32_t width = uint32_t(_size.width), height = uint32_t(_size.height);
  // An image of another size is decoded whole before it is fitted: only
  // one within the device's layer memory.
  uint32_t imageWidth = 0, imageHeight = 0;
  // The byte count is worked out in 64 bits: 40000 x 40000 x 4 is 6.4 billion, which would wrap in
  // 32.
  if (cg_image_pixel_size(data.data(), data.size(), &imageWidth, &imageHeight) &&
      4 * uint64_t(imageWidth) * imageHeight > layer_memory_budget()) {
    im_log("Layer image of %llu x %llu is larger than this device can hold; the layer loads empty",
           static_cast<unsigned long long>(imageWidth), static_cast<unsigned long long>(imageHeight));
    return;
  }
  bool decoded = false;
  dispatch_sync(dispatch_get_main_queue(), [&] {
    CGImageSourceRef source = CGImageSourceCreateWithData(NSAny::data(data));
    CGImageRef image = source ? CGImageSourceCreateImageAtIndex(source, 0) : CGImageRef();
    if (!image) return;
    // Set as soon as an image exists, whatever its size, so that decoded data is not also taken
    // for raw pixels below.
    decoded = true;
    if (CGImageGetWidth(image) == width && CGImageGetHeight(image) == height) {
      fillWithImage(image, true);
    } else {
      fillWithScaledImage(UIImage::imageWithCGImage(image));
    }
  });
  if (decoded) return;
  // Raw pixels have no header, so the byte count is the only test: a layer of 320 x 480 needs
  // 614400 bytes.
  if (data.size() == size_t(width) * height * 4) {
    setBits(reinterpret_cast<const uint32_t*>(data.data()), size_t(width) * 4, false);
    return;
  }
  // Sizes are told apart by byte count alone, so no two entries may have the same area, or the
  // later one would never be reached.
  static constexpr uint32_t kScreenSizes[][2] = {{320, 480},  {320, 568},   {640, 960},  {640, 1136},
                                                 {768, 1024}, {1152, 1536}, {1536, 2048}};
  for (const auto& s : kScreenSizes) {
    if (data.size() != size_t(s[0]) * s[1] * 4) continue;
    CGContextRef context = bitmap_context_create(s[0], s[1]);
    if (!context) return;
    uint8_t* bytes = static_cast<uint8_t*>(CGBitmapContextGetData(context));
    const size_t stride = CGBitmapContextGetBytesPerRow(context);
    // The data has no gaps between rows, but the context's stride may be longer than s[0] * 4, so
    // each row is copied by itself.
    for (uint32_t row = 0; row < s[1]; row++)
      std::memcpy(bytes + row * stride, data.data() + size_t(row) * s[0] * 4, size_t(s[0]) * 4);
    fillWithScaledImage(UIImage::imageWithCGImage(CGBitmapContextCreateImage(context)));
    return;
  }
}
