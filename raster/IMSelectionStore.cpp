// The selection in undo actions: "s-tiles", one entry per slot, each an
// LZ4 block of the tile's bytes or empty.
#include <lz4.h>

#include <cstdlib>
#include <cstring>

#include "platform/base/im_log.h"
#include "raster/IMSelection.h"
#include "raster/im_selection_tile.h"

namespace {
constexpr const char* kTilesKey = "s-tiles";
}

void IMSelection::storeToAction(tra_action* action) const {
  if (!_hasTiles) return;
  const size_t count = _tiles.size(), tileBytes = size_t(_tileSize) * _tileSize;
  std::vector<std::vector<char>> blocks(count);
  std::vector<size_t> lengths(count, 0);
  std::vector<const void*> pointers(count, nullptr);
  std::vector<char> packed(tileBytes);
  for (size_t i = 0; i < count; i++) {
    if (!_tiles[i]) continue;
    im_selection_tile_bytes(*_tiles[i], false, [&](uint8_t* bytes, size_t stride) {
      for (size_t row = 0; row < _tileSize; row++) std::memcpy(&packed[row * _tileSize], bytes + row * stride, _tileSize);
    });
    blocks[i].resize(size_t(LZ4_compressBound(int(tileBytes))));
    int n = LZ4_compress_default(packed.data(), blocks[i].data(), int(tileBytes), int(blocks[i].size()));
    lengths[i] = size_t(n > 0 ? n : 0);
    pointers[i] = blocks[i].data();
  }
  tra_action_set_blob_array(action, kTilesKey, count, lengths.data(), pointers.data());
}

// Decodes the stored tiles into this selection's grid. False, with a log
// line, when the stored array does not fit this canvas.
bool IMSelection::restoreTiles(const tra_action* action) {
  size_t count = 0;
  uint64_t* lengths = nullptr;
  const uint8_t** blobs = nullptr;
  if (!tra_action_get_blob_array(action, kTilesKey, &count, &lengths, &blobs)) {
    im_log("Selection restore: unreadable \"%s\"", kTilesKey);
    return false;
  }
  bool ok = true;
  const size_t tileBytes = size_t(_tileSize) * _tileSize;
  if (count != 0 && count != size_t(_xTiles) * _yTiles) {
    im_log("Selection restore: %zu tiles stored, canvas has %u", count, _xTiles * _yTiles);
    ok = false;
  }
  if (ok && count) ensureTiles();
  std::vector<char> unpacked(tileBytes);
  for (size_t i = 0; ok && i < count; i++) {
    if (lengths[i] == 0) continue;
    int n = lengths[i] > uint64_t(LZ4_MAX_INPUT_SIZE)
                ? -1
                : LZ4_decompress_safe(reinterpret_cast<const char*>(blobs[i]), unpacked.data(), int(lengths[i]),
                                      int(tileBytes));
    if (n != int(tileBytes)) {
      im_log("Selection restore: tile %zu does not decode to %zu bytes", i, tileBytes);
      ok = false;
      break;
    }
    im_selection_tile_bytes(*takeTile(uint32_t(i % _xTiles), uint32_t(i / _xTiles)), true,
                            [&](uint8_t* bytes, size_t stride) {
                              for (size_t row = 0; row < _tileSize; row++)
                                std::memcpy(bytes + row * stride, &unpacked[row * _tileSize], _tileSize);
                            });
  }
  std::free(lengths);
  std::free(blobs);
  return ok && count != 0;
}

void IMSelection::restoreFromAction(const tra_action* action) {
  clear();
  if (restoreTiles(action)) {
    rebuildOutline();
  } else {
    clear();
  }
}
