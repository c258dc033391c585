// Layer snapshots in undo actions. Tiles are gathered on the calling
// thread, then compressed or decompressed one task per tile on the global
// queue; tiles are created and cleared only on the calling thread.
#include "canvas/layer_snapshot.h"

#include <lz4.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/im_assert.h"
#include "platform/base/im_log.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_property_list.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"
#include "raster/IMTiling.h"

namespace {

constexpr int32_t kAbsentInt = std::numeric_limits<int32_t>::max();

struct Cell {
  uint32_t x, y;
};

// The entries of a stored tile array: pointers into the action's blob.
struct TileEntries {
  size_t count = 0;
  uint64_t* lengths = nullptr;
  const uint8_t** blobs = nullptr;
  TileEntries() = default;
  TileEntries(const TileEntries&) = delete;
  TileEntries& operator=(const TileEntries&) = delete;
  ~TileEntries() {
    std::free(lengths);
    std::free(blobs);
  }
  bool read(const tra_action* action, const std::string& key) {
    return tra_action_get_blob_array(action, key.c_str(), &count, &lengths, &blobs) == 1;
  }
};

// LZ4 output buffers kept from one snapshot to the next, so that packing a
// tile writes to pages already mapped: a fresh buffer came from a worker's
// arena that had given its pages back, so every step faulted them in again
// (page faults are slow on our virtual machines). At most kKept buffers are
// kept (a stroke meets a few tiles; a whole layer takes fresh ones beyond).
class BlockPool {
 public:
  struct Buffer {
    char* bytes = nullptr;
    size_t capacity = 0;
  };
  static Buffer take(size_t size) {
    {
      std::lock_guard lock(mutex());
      auto& kept = buffers();
      for (size_t i = 0; i < kept.size(); i++) {
        if (kept[i].capacity < size) continue;
        const Buffer b = kept[i];
        kept[i] = kept.back();
        kept.pop_back();
        return b;
      }
    }
    Buffer b{static_cast<char*>(std::malloc(size)), size};
    IM_ASSERT(b.bytes != nullptr);
    return b;
  }
  static void give(Buffer b) {
    if (!b.bytes) return;
    {
      std::lock_guard lock(mutex());
      if (buffers().size() < kKept) return buffers().push_back(b);
    }
    std::free(b.bytes);
  }

 private:
  static constexpr size_t kKept = 16;
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<Buffer>& buffers() {
    static auto* kept = new std::vector<Buffer>;  // lives past static destruction
    return *kept;
  }
};

// One compressed block in a pooled buffer (given back when the block goes).
struct Block {
  BlockPool::Buffer buffer;
  size_t length = 0;
  Block() = default;
  Block(Block&& o) noexcept : buffer(std::exchange(o.buffer, {})), length(std::exchange(o.length, 0)) {}
  Block& operator=(Block&& o) noexcept {
    if (this != &o) {
      BlockPool::give(std::exchange(buffer, std::exchange(o.buffer, {})));
      length = std::exchange(o.length, 0);
    }
    return *this;
  }
  ~Block() { BlockPool::give(buffer); }
};

// A tile array written into the action while its tiles are packed: each
// finished block is placed as soon as every entry before it is placed, and
// copied in by the thread that placed it, so the copies spread over the
// packing threads instead of following them on the caller.
class TileArrayWriter {
 public:
  // `filled` lists the grid entries that will get a block (ascending); the
  // others are empty. Room is made for `maxBytes` of blocks.
  TileArrayWriter(tra_action* action, const char* key, size_t count, const std::vector<size_t>& filled,
                  size_t maxBytes)
      : _action(action), _blocks(count), _ready(count, 1), _at(count, nullptr) {
    for (size_t e : filled) _ready[e] = 0;
    tra_action_begin_blob_array(action, key, count, maxBytes);
    place(0);
  }
  ~TileArrayWriter() {
    IM_ASSERT(_next == _blocks.size());
    tra_action_end_blob_array(_action);
  }
  // Any thread: the block of entry e.
  void finished(size_t e, Block block) {
    std::unique_lock lock(_mutex);
    _blocks[e] = std::move(block);
    _ready[e] = 1;
    const size_t from = _next;
    place(from);
    const size_t to = _next;
    lock.unlock();
    for (size_t i = from; i < to; i++) {
      if (_blocks[i].length) std::memcpy(_at[i], _blocks[i].buffer.bytes, _blocks[i].length);
      _blocks[i] = Block{};
    }
  }

 private:
  // Appends every ready entry from `from` on (under the lock).
  void place(size_t from) {
    for (_next = from; _next < _blocks.size() && _ready[_next]; _next++)
      _at[_next] = tra_action_put_blob_array_entry(_action, _blocks[_next].length);
  }
  tra_action* _action;
  std::mutex _mutex;
  std::vector<Block> _blocks;
  std::vector<char> _ready;
  std::vector<uint8_t*> _at;
  size_t _next = 0;
};

dispatch_queue_t workers() { return dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0); }

// One LZ4 block of `rows` rows of `rowBytes`, `stride` apart.
Block compress_rows(const uint8_t* data, size_t rows, size_t rowBytes, size_t stride) {
  thread_local std::vector<char> packed;
  const size_t bytes = rows * rowBytes;
  const char* source = reinterpret_cast<const char*>(data);
  if (stride != rowBytes) {
    packed.resize(bytes);
    for (size_t r = 0; r < rows; r++) std::memcpy(&packed[r * rowBytes], data + r * stride, rowBytes);
    source = packed.data();
  }
  const int bound = LZ4_compressBound(int(bytes));
  Block block;
  block.buffer = BlockPool::take(size_t(bound));
  const int n = LZ4_compress_default(source, block.buffer.bytes, int(bytes), bound);
  if (n <= 0) return Block{};
  block.length = size_t(n);
  return block;
}

// The tile's pixels as one block; empty when the tile cannot be read.
Block compress_tile(IMLayer& layer, Cell c) {
  const auto tile = layer.getTileX(c.x, c.y);
  if (!tile) return {};
  const CGContextRef context = tile->lock();
  const auto* data = context ? static_cast<const uint8_t*>(CGBitmapContextGetData(context)) : nullptr;
  Block block;
  const size_t rowBytes = size_t(layer.tileSize()) * 4;
  if (data) block = compress_rows(data, layer.tileSize(), rowBytes, CGBitmapContextGetBytesPerRow(context));
  tile->unlockModified(false);
  return block;
}

// Decompresses at most `capacity` bytes; the decoded length, or -1.
int decompress(const uint8_t* blob, uint64_t length, char* out, size_t capacity) {
  if (length == 0 || length > uint64_t(LZ4_MAX_INPUT_SIZE)) return -1;
  return LZ4_decompress_safe(reinterpret_cast<const char*>(blob), out, int(length), int(capacity));
}

// Decompresses a stored entry into the tile (which exists). False when the
// entry is not exactly one tile.
bool decompress_tile(IMLayer& layer, Cell c, const uint8_t* blob, uint64_t length) {
  const size_t rowBytes = size_t(layer.tileSize()) * 4, bytes = rowBytes * layer.tileSize();
  const CGContextRef context = layer.lockTileX(c.x, c.y);
  auto* data = context ? static_cast<uint8_t*>(CGBitmapContextGetData(context)) : nullptr;
  bool ok = false;
  if (data) {
    const size_t stride = CGBitmapContextGetBytesPerRow(context);
    if (stride == rowBytes) {
      ok = decompress(blob, length, reinterpret_cast<char*>(data), bytes) == int(bytes);
    } else {
      thread_local std::vector<char> scratch;
      scratch.resize(bytes);
      ok = decompress(blob, length, scratch.data(), bytes) == int(bytes);
      for (size_t r = 0; ok && r < layer.tileSize(); r++) std::memcpy(data + r * stride, &scratch[r * rowBytes], rowBytes);
    }
  }
  layer.unlockTileX(c.x, c.y, true);
  return ok;
}

// Compresses the non-empty tiles among the cells into the tile array under
// `key`, one entry per grid cell (the other cells' entries empty).
void compress_cells(IMLayer& layer, const std::vector<Cell>& cells, tra_action* action, const char* key) {
  const uint32_t across = uint32_t(layer.xTiles());
  std::vector<size_t> filled(cells.size());
  for (size_t i = 0; i < cells.size(); i++) filled[i] = cells[i].x + cells[i].y * across;
  const size_t tileBytes = size_t(layer.tileSize()) * layer.tileSize() * 4;
  TileArrayWriter out(action, key, size_t(across) * size_t(layer.yTiles()), filled,
                      cells.size() * size_t(LZ4_compressBound(int(tileBytes))));
  dispatch_apply(cells.size(), workers(), [&](size_t i) { out.finished(filled[i], compress_tile(layer, cells[i])); });
}

// The non-empty tiles meeting the rectangle.
std::vector<Cell> filled_cells(const IMLayer& layer, CGRect rect) {
  std::vector<Cell> cells;
  IMTiling::forEachTileInRect(
      rect, layer.tileSize(), uint32_t(layer.xTiles()), uint32_t(layer.yTiles()),
      [&](uint32_t x, uint32_t y) {
        if (!layer.isTileEmptyX(x, y)) cells.push_back({x, y});
      },
      IMTilingSerial);
  return cells;
}

// Writes the stored tiles of every cell meeting `region`; a cell whose entry
// is empty goes to `onEmpty`, a cell whose entry does not decode is cleared.
void restore_cells(IMLayer& layer, const TileEntries& entries, CGRect region,
                   const std::function<void(Cell)>& onEmpty) {
  const uint32_t across = uint32_t(layer.xTiles());
  std::vector<Cell> work;
  IMTiling::forEachTileInRect(
      region, layer.tileSize(), across, uint32_t(layer.yTiles()),
      [&](uint32_t x, uint32_t y) {
        if (entries.lengths[x + y * across] == 0) return onEmpty({x, y});
        layer.getOrCreateTileX(x, y);
        work.push_back({x, y});
      },
      IMTilingSerial);
  std::vector<char> ok(work.size(), 0);
  dispatch_apply(work.size(), workers(), [&](size_t i) {
    const size_t e = work[i].x + work[i].y * across;
    ok[i] = decompress_tile(layer, work[i], entries.blobs[e], entries.lengths[e]);
  });
  for (size_t i = 0; i < work.size(); i++) {
    if (ok[i]) continue;
    im_log("Layer restore: stored tile %u,%u does not decode to one tile; cleared", work[i].x, work[i].y);
    layer.clearTileX(work[i].x, work[i].y);
  }
}

int32_t int_or(const tra_action* action, const std::string& key, int32_t otherwise) {
  const int32_t v = tra_action_get_int(action, key.c_str());
  return v == kAbsentInt ? otherwise : v;
}

// A stored string, whole; none when absent or empty.
std::optional<std::string> string_or_none(const tra_action* action, const std::string& key) {
  size_t length = 0;
  const char* text = tra_action_get_string_bytes(action, key.c_str(), &length);
  if (!text || length == 0) return std::nullopt;
  return std::string(text, length);
}

NSBytes text_plist(const IMLayerTextData& data) {
  const NSAny bytes = NSPropertyListSerialization::dataWithPropertyList(data.save(), NSPropertyListBinaryFormat_v1_0);
  return bytes.isData() ? bytes.bytes() : NSBytes();
}

std::shared_ptr<IMLayerTextData> text_from_plist(const tra_action* action, const std::string& key) {
  size_t length = 0;
  const uint8_t* bytes = tra_action_get_blob(action, key.c_str(), &length);
  if (!bytes || length == 0) return nullptr;
  const NSAny plist = NSPropertyListSerialization::propertyListWithBytes(NSBytes(bytes, bytes + length));
  return plist.isDictionary() ? std::make_shared<IMLayerTextData>(plist) : nullptr;
}

void restore_properties(IMLayer& layer, const tra_action* action, uint32_t k) {
  layer.setBlendMode(int_or(action, layer_snapshot_key("blend", k), 0));
  const float opacity = tra_action_get_float(action, layer_snapshot_key("opacity", k).c_str());
  layer.setOpacity(std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f);
  const std::string visible = layer_snapshot_key("visible", k);
  layer.setVisible(!tra_action_has(action, visible.c_str()) || tra_action_get_bool(action, visible.c_str()));
  layer.setColor(string_or_none(action, layer_snapshot_key("color", k)));
  layer.setName(string_or_none(action, layer_snapshot_key("name", k)));
  const std::optional<std::string> type = string_or_none(action, layer_snapshot_key("type", k));
  std::shared_ptr<IMLayerTextData> text;
  if (type && im_layer_type_is_text(type->c_str())) {
    text = text_from_plist(action, layer_snapshot_key("text", k));
    if (!text) im_log("Layer restore: text layer without readable text data; restored as a raster layer");
  }
  layer.setType(text ? 1 : 0);
  layer.setTextData(std::move(text));
}

// The stored rectangle, in 64 bits so that no sum overflows.
struct StoredRect {
  int64_t x, y, w, h;
  CGRect clipped(const IMLayer& layer) const {
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(x + w, int64_t(layer.size().width));
    const int64_t y1 = std::min<int64_t>(y + h, int64_t(layer.size().height));
    if (x1 <= x0 || y1 <= y0) return CGRectNull;
    return CGRectMake(CGFloat(x0), CGFloat(y0), CGFloat(x1 - x0), CGFloat(y1 - y0));
  }
};

int32_t truncated(CGFloat v) {
  if (std::isnan(v)) return 0;
  return int32_t(std::clamp<CGFloat>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The small form: w × h pixels in one block. False when the block is not
// exactly that.
bool restore_small(IMLayer& layer, const TileEntries& entries, const StoredRect& r, CGRect clip) {
  const size_t tileBytes = size_t(layer.tileSize()) * layer.tileSize() * 4;
  std::vector<uint32_t> pixels(tileBytes / 4);
  const int n = decompress(entries.blobs[0], entries.lengths[0], reinterpret_cast<char*>(pixels.data()), tileBytes);
  if (n != int(r.w * r.h * 4)) return false;
  if (CGRectIsNull(clip)) return true;
  const size_t offset = size_t(int64_t(clip.origin.y) - r.y) * size_t(r.w) + size_t(int64_t(clip.origin.x) - r.x);
  layer.setBits(pixels.data() + offset, clip, size_t(r.w) * 4);
  return true;
}

}  // namespace

std::string layer_snapshot_key(const char* name, uint32_t k) {
  char key[32];
  std::snprintf(key, sizeof key, "%s[%u]", name, k);
  return key;
}

void layer_snapshot_store_full(IMLayer& layer, tra_action* action, uint32_t k) {
  tra_action_set_int(action, layer_snapshot_key("blend", k).c_str(), layer.blendMode());
  tra_action_set_string(action, layer_snapshot_key("color", k).c_str(), layer.color().value_or("").c_str());
  tra_action_set_string(action, layer_snapshot_key("name", k).c_str(), layer.name().value_or("").c_str());
  tra_action_set_float(action, layer_snapshot_key("opacity", k).c_str(), layer.opacity());
  tra_action_set_string(action, layer_snapshot_key("type", k).c_str(), im_layer_type_name(layer.type()));
  tra_action_set_bool(action, layer_snapshot_key("visible", k).c_str(), layer.visible());
  // The text is kept even when it draws nothing, so that an empty text
  // layer comes back editable.
  if (layer.type() != 0 && layer.textData()) {
    const NSBytes plist = text_plist(*layer.textData());
    tra_action_set_blob(action, layer_snapshot_key("text", k).c_str(), plist.size(), plist.data());
  }
  if (layer.isEmpty()) return;
  layer.syncCpuIfDirty();
  compress_cells(layer, filled_cells(layer, CGRectMake(0, 0, layer.size().width, layer.size().height)), action,
                 layer_snapshot_key("tiles", k).c_str());
}

bool layer_snapshot_restore_full(IMLayer& layer, const tra_action* action, uint32_t k) {
  TileEntries entries;
  const size_t grid = size_t(layer.xTiles()) * size_t(layer.yTiles());
  if (!entries.read(action, layer_snapshot_key("tiles", k))) {
    im_log("Layer restore: \"tiles[%u]\" is not a tile array; layer unchanged", k);
    return false;
  }
  if (entries.count != 0 && entries.count != grid) {
    im_log("Layer restore: %zu tiles stored, the layer has %zu; layer unchanged", entries.count, grid);
    return false;
  }
  restore_properties(layer, action, k);
  if (entries.count == 0) {
    layer.clear();
    return true;
  }
  restore_cells(layer, entries, CGRectMake(0, 0, layer.size().width, layer.size().height),
                [&](Cell c) { layer.clearTileX(c.x, c.y); });
  return true;
}

void layer_snapshot_store_rect(IMLayer& layer, tra_action* action, CGRect rect) {
  const StoredRect r{truncated(rect.origin.x), truncated(rect.origin.y), truncated(rect.size.width),
                     truncated(rect.size.height)};
  tra_action_set_int(action, "x", int32_t(r.x));
  tra_action_set_int(action, "y", int32_t(r.y));
  tra_action_set_int(action, "w", int32_t(r.w));
  tra_action_set_int(action, "h", int32_t(r.h));
  const int64_t tileSize = layer.tileSize();
  if (r.w < tileSize && r.h < tileSize) {
    // The small form: one block, packed here.
    if (r.w <= 0 || r.h <= 0) return tra_action_set_blob_array(action, "tiles", 0, nullptr, nullptr);
    std::vector<uint32_t> pixels(size_t(r.w) * size_t(r.h));
    layer.getBitsInRect(CGRectMake(CGFloat(r.x), CGFloat(r.y), CGFloat(r.w), CGFloat(r.h)), pixels.data());
    const Block block =
        compress_rows(reinterpret_cast<const uint8_t*>(pixels.data()), 1, pixels.size() * 4, pixels.size() * 4);
    const void* bytes = block.buffer.bytes;
    tra_action_set_blob_array(action, "tiles", 1, &block.length, &bytes);
    return;
  }
  compress_cells(layer, filled_cells(layer, CGRectMake(CGFloat(r.x), CGFloat(r.y), CGFloat(r.w), CGFloat(r.h))),
                 action, "tiles");
}

CGRect layer_snapshot_restore_rect(IMLayer& layer, const tra_action* action) {
  const StoredRect r{int_or(action, "x", 0), int_or(action, "y", 0), int_or(action, "w", 0), int_or(action, "h", 0)};
  TileEntries entries;
  if (!entries.read(action, "tiles")) {
    im_log("Layer restore: \"tiles\" is not a tile array; layer unchanged");
    return CGRectNull;
  }
  const CGRect clip = r.clipped(layer);
  const int64_t tileSize = layer.tileSize();
  const size_t grid = size_t(layer.xTiles()) * size_t(layer.yTiles());
  if (entries.count == 0) {
    if (!CGRectIsNull(clip)) layer.clearRect(clip);
    return clip;
  }
  const bool small = entries.count == 1 && r.w > 0 && r.h > 0 && r.w < tileSize && r.h < tileSize;
  if (small) {
    if (restore_small(layer, entries, r, clip)) return clip;
    // On a one-tile grid the entry may be a whole tile (the tile form).
    if (grid != 1) {
      im_log("Layer restore: the stored rectangle does not decode to %lld x %lld pixels; cleared",
             static_cast<long long>(r.w), static_cast<long long>(r.h));
      if (!CGRectIsNull(clip)) layer.clearRect(clip);
      return clip;
    }
  }
  if (entries.count != grid) {
    im_log("Layer restore: %zu tiles stored, the layer has %zu; layer unchanged", entries.count, grid);
    return CGRectNull;
  }
  if (CGRectIsNull(clip)) return clip;
  const CGFloat ts = CGFloat(tileSize);
  restore_cells(layer, entries, clip, [&](Cell c) {
    const CGRect part = CGRectIntersection(CGRectMake(c.x * ts, c.y * ts, ts, ts), clip);
    if (!CGRectIsNull(part) && !CGRectIsEmpty(part)) layer.clearRect(part);
  });
  return clip;
}

void layer_snapshot_store_staged_rect(const IMLayer& layer, const tra_action* staged, CGRect rect,
                                      tra_action* action) {
  tra_action_set_int(action, "x", truncated(rect.origin.x));
  tra_action_set_int(action, "y", truncated(rect.origin.y));
  tra_action_set_int(action, "w", truncated(rect.size.width));
  tra_action_set_int(action, "h", truncated(rect.size.height));
  TileEntries entries;
  const size_t grid = size_t(layer.xTiles()) * size_t(layer.yTiles());
  // The staged copy was taken of this layer, so its grid is this grid.
  if (!entries.read(staged, layer_snapshot_key("tiles", 0)) || entries.count != grid) entries.count = 0;
  std::vector<size_t> lengths(entries.count, 0);
  std::vector<const void*> blobs(entries.count, nullptr);
  const uint32_t across = uint32_t(layer.xTiles());
  if (entries.count) {
    IMTiling::forEachTileInRect(
        rect, layer.tileSize(), across, uint32_t(layer.yTiles()),
        [&](uint32_t x, uint32_t y) {
          lengths[x + y * across] = size_t(entries.lengths[x + y * across]);
          blobs[x + y * across] = entries.blobs[x + y * across];
        },
        IMTilingSerial);
  }
  tra_action_set_blob_array(action, "tiles", entries.count, lengths.data(), blobs.data());
}
