#pragma once
// Documents for the preview tests: a solid-colour JPEG thumbnail,
// statistics with a time-lapse, a document in any form, and a zip that
// holds only the members we name.
#include <minizip/zip.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "documents/IMSketchFileWriter.h"
#include "documents/stats/SketchStats.h"
#include "platform/base/im_clock.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_image.h"
#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIImage.h"

namespace preview_fixture {

// An opaque w × h JPEG of one colour (0xRRGGBB).
inline NSData jpeg(size_t w, size_t h, uint32_t rgb) {
  std::vector<uint32_t> px(w * h, 0xFF000000u | rgb);
  return UIImageJPEGRepresentation(UIImage::imageWithCGImage(cg_image_from_native(std::move(px), w, h, true)), 0.9);
}

// Statistics whose time-lapse holds `count` snapshots of a canvas of that
// size, each a different shade, taken under a virtual clock.
inline std::shared_ptr<SketchStats> stats_with_snapshots(int count, CGSize canvas) {
  auto clock = std::make_shared<ImVirtualClock>(1000.0);
  im_clock_set(clock);
  auto stats = std::make_shared<SketchStats>();
  const size_t w = size_t(canvas.width), h = size_t(canvas.height);
  auto ctx = CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  stats->performAction(18);
  for (int i = 0; i < count; ++i) {
    const CGFloat shade = CGFloat(i + 1) / CGFloat(count + 1);
    CGContextSetRGBFillColor(ctx, shade, 0.3, 1 - shade, 1);
    CGContextFillRect(ctx, CGRectMake(0, 0, canvas.width, canvas.height));
    clock->advance(stats->snapInterval() + 1);
    stats->performAction(18);
    stats->snapshotAdd(ctx, canvas, false);
  }
  im_clock_set(nullptr);
  return stats;
}

// A document of one layer in `format` (0 folder, 1 single file, 2 zip);
// nil members are left out.
inline void write_document(const std::string& path, int format, const NSAny& settings, const NSData& thumbnail,
                           const NSData& stats = NSData(), const NSData& layer = jpeg(8, 8, 0x808080)) {
  IMSketchFileWriter writer(path, format);
  if (thumbnail.isData()) writer.writeThumbnail(thumbnail);
  if (settings.isDictionary()) writer.writeSettings(settings);
  if (stats.isData()) writer.writeStats(stats);
  writer.writeLayerIndex(0, layer);
  writer.finish();
}

// The file at `path` compressed as a whole with gzip, as documents made
// elsewhere may be.
inline bool gzip_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  gzFile gz = gzopen(path.c_str(), "wb9");
  if (!gz) return false;
  const bool wrote = gzwrite(gz, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
  return gzclose(gz) == Z_OK && wrote;
}

// A zip archive of exactly these members, deflated.
inline bool write_zip(const std::string& path, const std::vector<std::pair<std::string, NSData>>& members) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) return false;
  bool ok = true;
  for (const auto& [name, data] : members) {
    zip_fileinfo info{};
    const NSBytes& bytes = data.bytes();
    ok = ok && zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zf, bytes.data(), unsigned(bytes.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
  }
  return zipClose(zf, nullptr) == ZIP_OK && ok;
}

}  // namespace preview_fixture
