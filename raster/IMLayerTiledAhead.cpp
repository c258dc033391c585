/*
 * Makes the file bytes of tiles on low-priority workers, ahead of the thread that writes them. One
 * atomic state per tile settles who makes it: a worker moves it from free to making to made, or
 * the writer claims it while free. The writer asks taken() first, and calls bytes() only for tiles
 * a worker has.
 */
#include "raster/IMLayerTiledAhead.h"

#include <algorithm>
#include <ctime>

#include "platform/base/im_assert.h"
#include "platform/dispatch/dispatch.h"
#include "raster/IMLayer.h"
#include "raster/SketchLayerTile.h"

IMLayerTiledAhead::IMLayerTiledAhead(std::vector<std::shared_ptr<IMLayer>> layers,
                                     std::vector<std::shared_ptr<SketchLayerTile>> tiles, uint64_t options)
    : _layers(std::move(layers)),
      _tiles(std::move(tiles)),
      _options(options),
      _states(new std::atomic<uint8_t>[_tiles.size()]),
      _bytes(_tiles.size()) {
  IM_ASSERT(_layers.size() == _tiles.size());
  // The change index is read before any worker starts, so holds() can later reveal whether the
  // layer changed since.
  for (size_t k = 0; k < _tiles.size(); ++k) {
    _states[k].store(kFree, std::memory_order_relaxed);
    _changeIndices.push_back(_layers[k]->changeIndex());
  }
}

bool IMLayerTiledAhead::holds(const IMLayer* layer, uint32_t& changeIndex) const {
  for (size_t k = 0; k < _layers.size(); ++k) {
    if (_layers[k].get() != layer) continue;
    changeIndex = _changeIndices[k];
    return true;
  }
  return false;
}

// Each block shares ownership, keeping the layers and tiles alive until the last worker returns.
void IMLayerTiledAhead::start(const std::shared_ptr<IMLayerTiledAhead>& ahead, size_t helpers) {
  for (size_t i = 0; i < helpers; ++i)
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0), [ahead] { ahead->help(); });
}

// Takes the free tiles one after another until none is left.
void IMLayerTiledAhead::help() {
  for (size_t k = _next++; k < _tiles.size(); k = _next++) {
    uint8_t free = kFree;
    // The counter gives each index to one worker, but the writer may have claimed the tile
    // meanwhile, hence the exchange.
    if (!_states[k].compare_exchange_strong(free, kMaking, std::memory_order_acq_rel)) continue;
    const std::span<const uint8_t> file = _layers[k]->tileFileBytes(*_tiles[k], _options);
    // Copied because the span may point into a buffer the thread reuses for its next tile.
    _bytes[k].assign(file.begin(), file.end());
    _states[k].store(kMade, std::memory_order_release);
    // Locking after the store means a waiter either sees the made state or is already waiting when
    // notified.
    std::lock_guard<std::mutex> lock(_mutex);
    if (_waiting) _madeSignal.notify_all();
  }
}

size_t IMLayerTiledAhead::indexOf(const SketchLayerTile* tile) const {
  for (size_t k = 0; k < _tiles.size(); ++k)
    if (_tiles[k].get() == tile) return k;
  return _tiles.size();
}

// Not a mere query: a free tile is claimed for the caller, who must then make its bytes. Asking
// again still gives false.
bool IMLayerTiledAhead::taken(const SketchLayerTile* tile) {
  const size_t k = indexOf(tile);
  if (k == _tiles.size()) return false;
  uint8_t state = kFree;
  if (_states[k].compare_exchange_strong(state, kWriter, std::memory_order_acq_rel)) return false;
  return state != kWriter;
}

bool IMLayerTiledAhead::made(const SketchLayerTile* tile) {
  const size_t k = indexOf(tile);
  return k < _tiles.size() && _states[k].load(std::memory_order_acquire) == kMade;
}

std::span<const uint8_t> IMLayerTiledAhead::bytes(const SketchLayerTile* tile) {
  const size_t k = indexOf(tile);
  IM_ASSERT(k < _tiles.size());
  const uint8_t state = _states[k].load(std::memory_order_acquire);
  IM_ASSERT(state == kMaking || state == kMade);  // taken() said a worker has it
  if (state != kMade) {
    std::unique_lock<std::mutex> lock(_mutex);
    _waiting = true;
    _madeSignal.wait(lock, [&] { return _states[k].load(std::memory_order_acquire) == kMade; });
  }
  // No worker touches these bytes once made, so the span lasts as long as this object.
  return _bytes[k];
}

// Claims what is still free so workers skip it; tiles already being made are not waited for.
void IMLayerTiledAhead::close() {
  for (size_t k = 0; k < _tiles.size(); ++k) {
    uint8_t free = kFree;
    _states[k].compare_exchange_strong(free, kWriter, std::memory_order_acq_rel);
  }
}
