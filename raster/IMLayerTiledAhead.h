#pragma once
// The file bytes of a save's changed tiles, made by low-priority workers
// started on the thread that takes the tiles, while the save itself is
// still waiting for its queue. The writer of the save takes each tile's
// bytes from here, makes those of the tiles no worker took on its own
// thread, and writes every file itself. Woken from the thread that has just
// painted, the workers find other cores idle; woken from the save's own
// thread, which has barely started, they tend to be put on its core and
// take turns with it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class IMLayer;
class SketchLayerTile;

class IMLayerTiledAhead {
 public:
  // Up to this many tiles: the bytes made ahead wait in memory for their
  // writer, so a save of more tiles makes them as it writes.
  static constexpr size_t kMaxTiles = 32;

  // `tiles[i]` belongs to `layers[i]`; their content in the mode `options`
  // (as IMLayer::writeUnsavedTiles takes it). Made on the layers' own
  // thread, which keeps their change counters as they are now.
  IMLayerTiledAhead(std::vector<std::shared_ptr<IMLayer>> layers,
                    std::vector<std::shared_ptr<SketchLayerTile>> tiles, uint64_t options);
  // Wakes `helpers` workers on `ahead`'s tiles. A worker that starts late
  // finds every tile taken and returns.
  static void start(const std::shared_ptr<IMLayerTiledAhead>& ahead, size_t helpers);

  // For the writer, tile by tile: whether a worker has `tile` (made or
  // being made); when not, no worker will take it any more (nor one it
  // does not hold), and the writer makes its bytes itself.
  bool taken(const SketchLayerTile* tile);
  // Whether the bytes of a tile a worker has are ready.
  bool made(const SketchLayerTile* tile);
  // The bytes of a tile a worker has, once it has made them (empty when
  // it could not).
  std::span<const uint8_t> bytes(const SketchLayerTile* tile);
  // No worker takes another tile.
  void close();
  uint64_t options() const { return _options; }
  // Whether `layer` has tiles here; its change counter when they were
  // taken in `changeIndex`. A write that uses bytes made ahead counts any
  // change since then as a change during the save.
  bool holds(const IMLayer* layer, uint32_t& changeIndex) const;
  size_t count() const { return _tiles.size(); }

 private:
  enum : uint8_t { kFree, kMaking, kMade, kWriter };
  size_t indexOf(const SketchLayerTile* tile) const;
  void help();

  std::vector<std::shared_ptr<IMLayer>> _layers;
  std::vector<std::shared_ptr<SketchLayerTile>> _tiles;
  std::vector<uint32_t> _changeIndices;
  uint64_t _options;
  std::unique_ptr<std::atomic<uint8_t>[]> _states;
  std::vector<std::vector<uint8_t>> _bytes;
  std::atomic<size_t> _next{0};
  std::mutex _mutex;
  std::condition_variable _madeSignal;
  bool _waiting = false;  // under _mutex: the writer waits for a tile
};
