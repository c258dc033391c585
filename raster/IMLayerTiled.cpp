// The tiled autosave: one file per changed tile, named by the tile's id,
// with a mapping dictionary from tile position to id per layer.
#include <fcntl.h>
#include <sys/stat.h>
#include <lz4.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <functional>
#include <memory>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <span>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/base/im_log.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/metal/metal_simd.h"
#include "raster/IMFileFlushes.h"
#include "raster/IMIdManager.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTiledAhead.h"
#include "raster/IMTiling.h"
#include "raster/im_run_with_helpers.h"
#include "raster/im_tile_file.h"

namespace {

// "x y" in decimal.
std::string positionKey(uint32_t x, uint32_t y) {
  char key[24];
  char* end = std::to_chars(key, key + 10, x).ptr;
  *end++ = ' ';
  end = std::to_chars(end, end + 10, y).ptr;
  return std::string(key, end);
}

// The id in lower-case hexadecimal, at least four digits.
std::string tileName(uint32_t tileId) {
  char digits[8];
  const char* end = std::to_chars(digits, digits + 8, tileId, 16).ptr;
  const size_t length = size_t(end - digits);
  std::string name(length < 4 ? 4 - length : 0, '0');
  name.append(digits, length);
  return name;
}

std::string tilePath(const std::string& folder, uint32_t tileId) {
  return folder.empty() || folder.back() == '/' ? folder + tileName(tileId) : folder + "/" + tileName(tileId);
}

// Workers beside the calling thread: fewer for a save of a few tiles,
// where waking a third costs more than the tiles it would take.
constexpr size_t kMaxHelpers = 3, kSmallSaveHelpers = 2, kSmallSaveTiles = 16;

// Writes `length` bytes as the whole content of `name` in the folder open
// as `dir` and starts writing them out to the disk; returns the file, still
// open for its flush (IMFileFlushes), or -1. A file already there (one no
// list names any more) is written over in place and cut to the new length,
// which spares making a new file, and truncating first (the file system
// would start writing the new content out at close).
int writePlainFile(int dir, const char* name, const void* data, size_t length) {
  const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t done = 0; ok && done < length;) {
    const ssize_t n = ::write(fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  if (ok && uint64_t(st.st_size) > length) ok = ::ftruncate(fd, off_t(length)) == 0;
  if (ok) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // a hint: the flush below waits either way
  if (ok) return fd;
  ::close(fd);
  return -1;
}

// New tile files are flushed a batch at a time: the write-out of each
// batch's files starts as they are written, so that their flushes find
// them mostly written.
constexpr size_t kFlushBatch = 16;

// Swaps bytes 0 and 2 of every pixel (RGBA and BGRA into each other).
void swapRedBlue(uint8_t* pixels, size_t count) {
  for (size_t i = 0; i < count; i++) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}

// `count` pixels from `src` to `dst` with bytes 0 and 2 of each swapped,
// a cache line (four vectors of four) at a time.
void copySwappingRedBlueVectors(const uint32_t* src, uint32_t* dst, size_t count) {
  using Pixels4 = uint32_t __attribute__((vector_size(16)));
  const auto swap = [](Pixels4 v) { return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16); };
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    Pixels4 a, b, c, d;
    std::memcpy(&a, src + i, sizeof a);
    std::memcpy(&b, src + i + 4, sizeof b);
    std::memcpy(&c, src + i + 8, sizeof c);
    std::memcpy(&d, src + i + 12, sizeof d);
    a = swap(a), b = swap(b), c = swap(c), d = swap(d);
    std::memcpy(dst + i, &a, sizeof a);
    std::memcpy(dst + i + 4, &b, sizeof b);
    std::memcpy(dst + i + 8, &c, sizeof c);
    std::memcpy(dst + i + 12, &d, sizeof d);
  }
  for (; i < count; i++) {
    const uint32_t v = src[i];
    dst[i] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
  }
}

#if defined(__x86_64__)
// The same with one byte shuffle per cache line.
__attribute__((target("avx512f,avx512bw"))) void copySwappingRedBlueAVX512(const uint32_t* src, uint32_t* dst,
                                                                         size_t count) {
  alignas(64) static constexpr uint8_t kOrder[64] = {
      2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,
      2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15};
  const __m512i order = _mm512_load_si512(kOrder);
  size_t i = 0;
  for (; i + 16 <= count; i += 16)
    _mm512_storeu_si512(dst + i, _mm512_shuffle_epi8(_mm512_loadu_si512(src + i), order));
  copySwappingRedBlueVectors(src + i, dst + i, count - i);
}
#endif

void copySwappingRedBlue(const uint32_t* src, uint32_t* dst, size_t count) {
#if defined(__x86_64__)
  if (mtl_cpu_has_avx512bw()) return copySwappingRedBlueAVX512(src, dst, count);
#endif
  copySwappingRedBlueVectors(src, dst, count);
}

}  // namespace

// Tiles with an id hold what their files hold, and the save reads none of
// them: only the others are brought up to date and kept for it.
IMLayerSaveTiles IMLayer::saveTiles() {
  IMLayerSaveTiles tiles;
  tiles.ids.resize(_buffers.size());
  for (size_t i = 0; i < _buffers.size(); ++i) {
    const std::shared_ptr<SketchLayerTile>& tile = _buffers[i];
    if (!tile || (tiles.ids[i] = tile->tileId()) != 0) continue;
    tile->syncCpuIfDirty();
    tiles.unsaved.push_back(tile);
    tiles.places.push_back(uint32_t(i));
  }
  return tiles;
}

void IMLayer::markUsedTileIds(IMIdManager& manager) const {
  for (const auto& tile : _buffers)
    if (tile && tile->tileId()) manager.markIdUsed(tile->tileId());
}

// The tile's pixels as file content (RGBA, rows top-down, no gaps), red
// and blue swapped as they are copied.
void IMLayer::tileContent(SketchLayerTile& tile, uint32_t* out) const {
  tile.syncCpuIfDirty();
  uint32_t stride = 0;
  const uint8_t* bits = static_cast<const uint8_t*>(tile.lockBitsWithStride(&stride));
  const size_t side = _tileSize;
  for (size_t row = 0; row < side; row++) {
    uint32_t* dst = out + row * side;
    if (bits) {
      copySwappingRedBlue(reinterpret_cast<const uint32_t*>(bits + row * stride), dst, side);
    } else {
      std::memset(dst, 0, side * 4);
    }
  }
  tile.unlockBits();
}

// The tile's file content in the mode `options` names, in buffers the
// thread keeps for its next tile.
std::span<const uint8_t> IMLayer::tileFileBytes(SketchLayerTile& tile, uint64_t options) const {
  thread_local std::vector<uint32_t> content;
  thread_local std::vector<char> packed;
  thread_local std::vector<uint8_t> file;
  const size_t length = size_t(_tileSize) * _tileSize * 4;
  if (content.size() < length / 4) content.resize(length / 4);
  tileContent(tile, content.data());
  const auto* bytes = reinterpret_cast<const uint8_t*>(content.data());
  if (options == im_tile_file_lz4 && length <= size_t(LZ4_MAX_INPUT_SIZE)) {
    const size_t bound = size_t(LZ4_compressBound(int(length)));
    if (packed.size() < bound) packed.resize(bound);
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(bytes), packed.data(), int(length), int(bound));
    if (n > 0) return {reinterpret_cast<const uint8_t*>(packed.data()), size_t(n)};
  }
  file = im_tile_file_encode(bytes, length, options);
  return file;
}

bool IMLayer::tiledSaveTo(const std::string& folder, uint32_t /*layerIndex*/, NSAny& mapping, uint64_t options,
                          IMIdManager& manager, const TileGrid* grid) {
  const TileGrid& snapshot = grid ? *grid : _buffers;
  if (snapshot.size() != size_t(_xTiles) * size_t(_yTiles)) return true;  // the layer was resized since
  if (std::none_of(snapshot.begin(), snapshot.end(), [](const auto& tile) { return tile != nullptr; })) return true;
  mapping.setObject(_size.width, "width");
  mapping.setObject(_size.height, "height");
  mapping.setObject(_tileSize, "tileSize");
  std::vector<SketchLayerTile*> tiles;
  for (const auto& tile : snapshot)
    if (tile) tiles.push_back(tile.get());
  const bool ok = writeUnsavedTiles(folder, tiles, options, manager);
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++) {
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) {
      const auto& tile = snapshot[x + y * uint32_t(_xTiles)];
      if (tile && tile->tileId()) mapping.setObject(tile->tileId(), positionKey(x, y));
    }
  }
  return ok;
}

bool IMLayer::writeUnsavedTiles(const std::string& folder, const std::vector<SketchLayerTile*>& tiles,
                                uint64_t options, IMIdManager& manager, IMLayerTiledAhead* ahead,
                                IMFileFlushes* later) {
  // Bytes made ahead show the tiles as they were when taken: a change
  // since then, even one before this call, must void the write.
  uint32_t start = _changeIndex;
  if (ahead && !ahead->holds(this, start)) ahead = nullptr;
  // The first new tiles take the ids offered, each chosen by its writer
  // once the tile's length is known; the others new ids, now.
  std::vector<SketchLayerTile*> todo;
  size_t spareSlots = 0;
  for (SketchLayerTile* tile : tiles) {
    if (tile->tileId()) {
      if (!manager.isIdUsed(tile->tileId())) manager.markIdUsed(tile->tileId());
      continue;
    }
    todo.push_back(tile);
    if (spareSlots < manager.offeredCount()) {
      ++spareSlots;
    } else {
      tile->setTileId(manager.allocNewId());
    }
  }
  return todo.empty() || writeNewTiles(folder, todo, manager, options, start, ahead, later);
}

// The new tiles' files, by the calling thread and as many low-priority
// workers as help (with `ahead`, the workers it started make bytes and the
// calling thread writes them all), all flushed before this returns, or
// the last batch of each thread left to `later`. A tile whose file failed
// keeps no id, so the next save writes it; so do all when the layer
// changed meanwhile.
bool IMLayer::writeNewTiles(const std::string& folder, const std::vector<SketchLayerTile*>& todo,
                            IMIdManager& manager, uint64_t options, uint32_t start, IMLayerTiledAhead* ahead,
                            IMFileFlushes* later) {
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    for (SketchLayerTile* tile : todo) tile->setTileId(0);
    return false;
  }
  std::atomic<bool> ok{true};
  std::mutex offers;
  const auto write = [&](SketchLayerTile& tile, std::span<const uint8_t> file, IMFileFlushes& written) {
    uint32_t tileId = tile.tileId();
    if (!tileId) {
      std::lock_guard<std::mutex> lock(offers);
      tileId = manager.takeOffered(file.size());
      tile.setTileId(tileId);
    }
    const int fd = tileId ? writePlainFile(dir, tileName(tileId).c_str(), file.data(), file.size()) : -1;
    if (fd < 0) {
      tile.setTileId(0);
      ok = false;
      return;
    }
    written.addTile(tile, tileId, fd, file.size(), manager);
    if (written.size() == kFlushBatch && !written.flush()) ok = false;
  };
  // A thread's last batch.
  const auto finish = [&](IMFileFlushes& written) {
    if (later) {
      later->take(written);
    } else if (!written.flush()) {
      ok = false;
    }
  };
  if (ahead) {
    IMFileFlushes written;
    writeMadeAhead(todo, *ahead, options, start,
                   [&](SketchLayerTile& tile, std::span<const uint8_t> file) { write(tile, file, written); });
    finish(written);
  } else {
    std::atomic<size_t> next{0};
    const std::function<void()> work = [&] {
      IMFileFlushes written;
      for (size_t i = next++; i < todo.size() && _changeIndex == start; i = next++)
        write(*todo[i], tileFileBytes(*todo[i], options), written);
      finish(written);
    };
    const size_t helpers =
        std::min<size_t>(todo.size() - 1, todo.size() <= kSmallSaveTiles ? kSmallSaveHelpers : kMaxHelpers);
    im_run_with_helpers(work, helpers);
  }
  ::close(dir);
  if (_changeIndex != start)
    for (SketchLayerTile* tile : todo) tile->setTileId(0);
  return ok;
}

// Tile by tile: made here when no worker took it, written from a worker's
// bytes when they are ready; those still being made go last, waited for.
void IMLayer::writeMadeAhead(const std::vector<SketchLayerTile*>& todo, IMLayerTiledAhead& ahead, uint64_t options,
                             uint32_t start, const WriteTileFile& write) {
  std::vector<SketchLayerTile*> theirs;
  for (SketchLayerTile* tile : todo) {
    if (_changeIndex != start) return;
    if (!ahead.taken(tile)) {
      write(*tile, tileFileBytes(*tile, options));
    } else if (ahead.made(tile)) {
      write(*tile, ahead.bytes(tile));
    } else {
      theirs.push_back(tile);
    }
  }
  for (SketchLayerTile* tile : theirs) {
    if (_changeIndex != start) return;
    write(*tile, ahead.bytes(tile));
  }
}

bool IMLayer::loadTileFile(SketchLayerTile& tile, const std::string& path, uint64_t options) {
  const size_t rowBytes = size_t(_tileSize) * 4, capacity = rowBytes * _tileSize;
  // No tile file holds more than its pixels and a little framing.
  NSAny file = ns_data_with_contents_of_regular_file(path, 2 * capacity + 4096, false);
  if (!file.isData()) return false;
  std::vector<uint8_t> content(capacity);
  const bool decoded = im_tile_file_decode(file.bytes().data(), file.bytes().size(), options, content.data(), capacity);
  if (!decoded) im_log("Tile file %s does not decode to %zu bytes; the tile loads empty", path.c_str(), capacity);
  swapRedBlue(content.data(), size_t(_tileSize) * _tileSize);
  uint32_t stride = 0;
  uint8_t* bits = static_cast<uint8_t*>(tile.lockBitsWithStride(&stride));
  if (bits)
    for (uint32_t row = 0; row < _tileSize; row++)
      std::memcpy(bits + size_t(row) * stride, content.data() + row * rowBytes, rowBytes);
  tile.unlockBits();
  return decoded;
}

bool IMLayer::tileLoadFrom(const std::string& folder, uint32_t /*layerIndex*/, const NSAny& mapping,
                           uint64_t options, IMIdManager& manager) {
  _changeIndex++;
  std::atomic<bool> whole{true};
  std::vector<uint32_t> ids(_buffers.size(), 0);
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++) {
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) {
      NSAny value = mapping.isDictionary() ? mapping.objectForKey(positionKey(x, y)) : NSAny();
      if (!value.isNumber()) continue;
      const uint32_t tileId = uint32_t(value.unsignedLongLongValue());
      if (!tileId) continue;
      manager.markIdUsed(tileId);
      createTileX(x, y);
      ids[x + y * uint32_t(_xTiles)] = tileId;
    }
  }
  IMTiling::forEachTileInRect(
      CGRectMake(0, 0, _size.width, _size.height), _tileSize, uint32_t(_xTiles), uint32_t(_yTiles),
      [&](uint32_t x, uint32_t y) {
        const uint32_t tileId = ids[x + y * uint32_t(_xTiles)];
        if (!tileId) return;
        SketchLayerTile& tile = *slot(x, y);
        tile.setTileId(tileId);
        if (!loadTileFile(tile, tilePath(folder, tileId), options)) whole = false;
      },
      IMTilingDefaultPriority);
  return whole;
}
