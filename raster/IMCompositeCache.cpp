/*
 * Keeps up to a fixed number of tile textures, each with the key of what was drawn into it and a
 * 64-bit mask of the blocks that are valid. A redraw looks up the kept key, takes the entry, draws
 * the blocks it lacks and sets their bits itself. Entries share one use counter, which orders
 * eviction and protects those taken since the redraw began.
 */
#include "raster/IMCompositeCache.h"

#include <algorithm>
#include <cmath>

#include "raster/SketchLayerTile.h"

IMCompositeCache::~IMCompositeCache() { clear(); }

uint64_t IMCompositeCache::blocksOf(CGRect inTile, uint32_t tileSize) {
  if (CGRectIsNull(inTile) || CGRectIsEmpty(inTile)) return 0;
  const double block = tileSize / 8.0;
  auto cell = [block](double v) { return std::clamp(int(std::floor(v / block)), 0, 7); };
  // The last pixel is inclusive, so edges must be whole pixels: with 256-pixel tiles, x 30 and
  // width 10 end at 39, giving columns 0 to 1 and row bits 0b11.
  const int x0 = cell(inTile.origin.x), x1 = cell(inTile.origin.x + inTile.size.width - 1);
  const int y0 = cell(inTile.origin.y), y1 = cell(inTile.origin.y + inTile.size.height - 1);
  // Columns x0..x1 of one row, then that row repeated over rows y0..y1.
  const uint64_t row = (uint64_t{0xff} >> (7 - (x1 - x0))) << x0;
  uint64_t blocks = 0;
  for (int y = y0; y <= y1; ++y) blocks |= row << (8 * y);
  return blocks;
}

CGRect IMCompositeCache::rectOfBlocks(uint64_t blocks, uint32_t tileSize) {
  if (!blocks) return CGRectNull;
  int x0 = 8, y0 = 8, x1 = -1, y1 = -1;
  for (int b = 0; b < 64; ++b) {
    if (!(blocks >> b & 1)) continue;
    x0 = std::min(x0, b % 8);
    x1 = std::max(x1, b % 8);
    y0 = std::min(y0, b / 8);
    y1 = std::max(y1, b / 8);
  }
  const double block = tileSize / 8.0;
  return CGRectMake(x0 * block, y0 * block, (x1 - x0 + 1) * block, (y1 - y0 + 1) * block);
}

const IMCompositeCache::Key* IMCompositeCache::keyAt(uint32_t x, uint32_t y) const {
  const auto it = _entries.find(uint64_t{y} << 32 | x);
  return it == _entries.end() ? nullptr : &it->second.key;
}

IMCompositeCache::Entry* IMCompositeCache::entryFor(uint32_t x, uint32_t y, Key* key,
                                                    uint32_t tileSize, gpu_format format) {
  const uint64_t at = uint64_t{y} << 32 | x;
  auto it = _entries.find(at);
  if (it == _entries.end()) {
    // The size and format apply only to a new texture, so clear the cache before either changes.
    if (_entries.size() >= kMaxEntries && !evictOldest()) return nullptr;
    gpu_texture_desc d;
    d.label = "composite below";
    d.dims_x = d.dims_y = tileSize;
    d.format = format;
    d.mips = 1;
    d.render_target = true;
    it = _entries.emplace(at, Entry{}).first;
    it->second.texture = gpu_create_texture(&d);
  }
  Entry& e = it->second;
  if (key && e.key != *key) {
    e.key = std::move(*key);
    // The texture is reused; zeroing the mask makes the caller redraw its old pixels.
    e.valid = 0;
  }
  e.used = ++_clock;
  return &e;
}

bool IMCompositeCache::evictOldest() {
  auto oldest = std::min_element(_entries.begin(), _entries.end(), [](const auto& a, const auto& b) {
    return a.second.used < b.second.used;
  });
  // If the counter stood at 40, the redraw starts at 41: entries stamped 41 or later stay, since
  // the caller still holds their textures.
  if (oldest == _entries.end() || oldest->second.used >= _redrawStart) return false;
  gpu_destroy_texture(oldest->second.texture);
  _entries.erase(oldest);
  return true;
}

void IMCompositeCache::clear() {
  for (auto& [at, e] : _entries) gpu_destroy_texture(e.texture);
  _entries.clear();
}
