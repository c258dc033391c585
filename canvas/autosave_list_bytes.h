#pragma once
// The autosave list's bytes put together from values serialised once and
// kept: a layer's map is serialised when the layer's tiles change, not at
// every save. The bytes are exactly those NSPropertyListSerialization
// writes (binary form) for the same dictionary: objects numbered depth
// first, each container's references in the width the whole list needs,
// then the offset table and the trailer.
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/ns_any.h"

// One value serialised on its own and cut into its objects, in the order
// the writer numbers them. A container's references are kept apart from
// its bytes, relative to the value's first object, so that the value can
// take any place in a list.
class AutosaveListPiece {
 public:
  AutosaveListPiece() = default;
  // Empty when `value` cannot go into a property list.
  explicit AutosaveListPiece(const NSAny& value);
  // A layer's tile map, as the tiled save fills it: "width", "height" and
  // "tileSize", then an "x y" key (decimal) for every place of `ids` (row
  // by row, `columns` to a row) that holds an id other than 0. Made
  // straight from the ids; empty when `columns` is 0 and there are ids.
  static AutosaveListPiece tileMap(double width, double height, uint32_t tileSize, std::span<const uint32_t> ids,
                                   uint32_t columns);

  bool empty() const { return _ends.empty(); }
  size_t objectCount() const { return _ends.size(); }
  // The length of its objects with references `refSize` bytes wide.
  size_t byteCount(uint8_t refSize) const { return _bytes.size() + _refs.size() * refSize; }
  // Its objects written at `at` (room for byteCount(refSize) bytes), their
  // references moved by `base` and `refSize` bytes each, and where each
  // starts counted from `start` put in `offsets`; returns the end.
  uint8_t* writeObjects(uint64_t base, uint8_t refSize, uint8_t* at, const uint8_t* start, uint64_t* offsets) const;

 private:
  bool cut(const NSBytes& whole);
  // Appends one object with no references.
  void endObject() {
    _ends.push_back(uint32_t(_bytes.size()));
    _refEnds.push_back(uint32_t(_refs.size()));
  }
  void addKey(std::string_view key);
  void addInteger(uint64_t value);
  void addReal(double value);

  NSBytes _bytes;                  // every object's bytes but its references
  std::vector<uint32_t> _ends;     // where each object's bytes end in _bytes
  std::vector<uint32_t> _refs;     // references, relative to the first object
  std::vector<uint32_t> _refEnds;  // where each object's references end in _refs
};

// A dictionary of `entries` (keys in order, ASCII without zeros) as the
// writer writes it into `out`; false when a piece is missing or empty or a
// key is not such a key.
bool autosave_list_bytes(const std::vector<std::pair<std::string_view, const AutosaveListPiece*>>& entries,
                         NSBytes& out);
