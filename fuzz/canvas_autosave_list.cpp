// The autosave list read back after a crash: any bytes as the `autosave`
// list give either no list or one whose tile maps load into a 320 x 240
// layer from a folder holding a good LZ4 tile ("0001"), a raw one ("0002")
// and a damaged one ("0003"), in whatever tile format the list names.
// Maps may name missing files, foreign positions and ids of any size.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "canvas/autosave_list.h"
#include "fuzz/raster_start.h"
#include "platform/base/im_assert.h"
#include "platform/foundation/ns_data_file.h"
#include "raster/IMIdManager.h"
#include "raster/IMLayer.h"
#include "raster/im_tile_file.h"

namespace {

const std::string& folder() {
  static const std::string path = [] {
    const auto dir = std::filesystem::temp_directory_path() / "inkmoor-fuzz-autosave";
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> tile(256 * 256 * 4);
    for (size_t i = 0; i < tile.size(); ++i) tile[i] = uint8_t(i * 7);
    ns_data_write_to_file(im_tile_file_encode(tile.data(), tile.size(), im_tile_file_lz4), (dir / "0001").string(),
                          false);
    ns_data_write_to_file(tile, (dir / "0002").string(), false);
    ns_data_write_to_file(NSBytes{1, 2, 3, 4}, (dir / "0003").string(), false);
    return dir.string();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_raster_start();
  static IMLayer layer(CGSizeMake(320, 240), 256);
  const auto list = autosave_list_parse(NSAny::data(data, size));
  if (!list) return 0;
  IM_ASSERT(list->format <= 2);
  IMIdManager ids;
  for (uint32_t i = 0; i < 4; ++i) {
    const NSAny map = list->map(i);
    if (!map.isDictionary()) continue;
    layer.tileLoadFrom(folder(), i, map, list->format, ids);
    IM_ASSERT(layer.getNonEmptyTileCount() <= 2);
    layer.clear();
  }
  (void)autosave_tile_file_id(std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 24)));
  return 0;
}
