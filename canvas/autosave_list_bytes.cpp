/*
 * Builds a binary property list by joining ready-made pieces, so that an unchanged value need not
 * be encoded again. A piece holds the objects of one value, with references counted from its own
 * first object; it is either cut from an encoded list or laid down directly as a tile map. The
 * joining step first counts objects and bytes, then writes header, top dictionary, keys with their
 * pieces, offset table and trailer in one pass, shifting each piece's references to their final
 * numbers. The writes have no bounds check, so the computed size must match them exactly.
 */
#include "canvas/autosave_list_bytes.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/foundation/ns_bplist_graph.h"
#include "platform/foundation/ns_property_list.h"

namespace {

constexpr size_t kHeaderBytes = 8, kTrailerBytes = 32;
constexpr uint8_t kArrayMarker = 0xA, kDictionaryMarker = 0xD, kAsciiMarker = 0x5, kIntegerMarker = 0x1;
constexpr uint8_t kRealMarker = 0x23;

// Bytes needed for `v` as an unsigned big-endian number: 1, 2, 4 or 8.
uint8_t widthOf(uint64_t v) { return v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : v <= 0xFFFFFFFF ? 4 : 8; }
uint8_t log2Of(uint8_t width) { return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3; }

// `v` big-endian in `width` bytes at `at`; returns the end.
uint8_t* putBigEndian(uint8_t* at, uint64_t v, uint8_t width) {
  for (uint8_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
  return at + width;
}

// An object's type and count, as the writer marks them; returns the end.
uint8_t* putMarker(uint8_t* at, uint8_t type, uint64_t count) {
  // A low nibble of 15 says that the count follows as an integer object. A dictionary of 3 is the
  // single byte D3; a 20-character ASCII string starts 5F 10 14.
  if (count < 15) {
    *at = static_cast<uint8_t>(type << 4 | count);
    return at + 1;
  }
  at[0] = static_cast<uint8_t>(type << 4 | 0xF);
  const uint8_t width = widthOf(count);
  at[1] = static_cast<uint8_t>(0x10 | log2Of(width));
  return putBigEndian(at + 2, count, width);
}

// Must agree with putMarker for every count, as the output is sized from it.
size_t markerBytes(uint64_t count) { return count < 15 ? 1 : 2 + widthOf(count); }

// Keys are written as ASCII strings, one byte per character, so anything beyond ASCII is refused
// rather than encoded wrongly.
bool validKey(std::string_view key) {
  for (const unsigned char c : key)
    if (c == 0 || c >= 0x80) return false;
  return true;
}

}  // namespace

AutosaveListPiece::AutosaveListPiece(const NSAny& value) {
  const NSAny whole = NSPropertyListSerialization::dataWithPropertyList(value, NSPropertyListBinaryFormat_v1_0);
  // A cut can fail halfway, so all four arrays are emptied together; autosave_list_bytes then
  // refuses the empty piece.
  if (!whole.isData() || !cut(whole.bytes())) {
    _bytes.clear();
    _ends.clear();
    _refs.clear();
    _refEnds.clear();
  }
}

// `whole` (a list of this one value) cut into its objects.
bool AutosaveListPiece::cut(const NSBytes& whole) {
  NSBinaryPlistGraph graph(whole.data(), whole.size());
  // The value itself must be object 0, because the joined list refers to a piece by its first
  // object.
  if (!graph.open().empty() || graph.top() != 0) return false;
  const uint64_t count = graph.count(), table = graph.tableOffset();
  _bytes.reserve(table);
  _ends.reserve(count);
  std::vector<uint64_t> refs;
  for (uint64_t i = 0; i < count; ++i) {
    // An object's length is the distance to the next one's start, or to the offset table for the
    // last. That holds only if objects lie in the order of their numbers, so any other layout is
    // refused.
    uint64_t start = 0, end = table;
    if (!graph.objectAt(i, start) || (i + 1 < count && !graph.objectAt(i + 1, end)) || end <= start || end > table ||
        !graph.children(i, refs))
      return false;
    const uint8_t type = whole.data()[start] >> 4;
    size_t kept = end - start;
    if (type == kArrayMarker || type == kDictionaryMarker) {
      uint64_t n = 0, contents = 0;
      // References must fill the container exactly. Only its marker and count are kept as bytes;
      // the references are kept as numbers, since their width depends on the size of the final
      // list.
      if (!graph.countOf(start, n, contents) || refs.size() * graph.refSize() != end - contents) return false;
      kept = contents - start;
      _refs.insert(_refs.end(), refs.begin(), refs.end());
    } else if (!refs.empty()) {
      return false;
    }
    _bytes.insert(_bytes.end(), whole.data() + start, whole.data() + start + kept);
    _ends.push_back(uint32_t(_bytes.size()));
    _refEnds.push_back(uint32_t(_refs.size()));
  }
  return true;
}

uint8_t* AutosaveListPiece::writeObjects(uint64_t base, uint8_t refSize, uint8_t* at, const uint8_t* start,
                                        uint64_t* offsets) const {
  uint32_t from = 0, ref = 0;
  for (size_t i = 0; i < _ends.size(); ++i) {
    offsets[i] = uint64_t(at - start);
    std::memcpy(at, _bytes.data() + from, _ends[i] - from);
    at += _ends[i] - from;
    from = _ends[i];
    // With base 5, the piece's reference 2 is written as 7. Simple objects have no references, and
    // the loop passes them by.
    for (; ref < _refEnds[i]; ++ref) at = putBigEndian(at, _refs[ref] + base, refSize);
  }
  return at;
}

void AutosaveListPiece::addKey(std::string_view key) {
  uint8_t marker[16];
  // putMarker runs while the arguments are evaluated, so the marker is filled before insert copies
  // it.
  _bytes.insert(_bytes.end(), marker, putMarker(marker, kAsciiMarker, key.size()));
  _bytes.insert(_bytes.end(), key.begin(), key.end());
  endObject();
}

// A non-negative integer in the fewest bytes, as the writer writes it.
void AutosaveListPiece::addInteger(uint64_t value) {
  uint8_t bytes[9];
  const uint8_t width = widthOf(value);
  // The low nibble is the power of two of the width: 300 needs two bytes and becomes 11 01 2C.
  bytes[0] = uint8_t(kIntegerMarker << 4 | log2Of(width));
  _bytes.insert(_bytes.end(), bytes, putBigEndian(bytes + 1, value, width));
  endObject();
}

void AutosaveListPiece::addReal(double value) {
  uint64_t bits = 0;
  // Copying the bits into an integer lets putBigEndian write them in the same order on any
  // machine.
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t bytes[9];
  bytes[0] = kRealMarker;
  _bytes.insert(_bytes.end(), bytes, putBigEndian(bytes + 1, bits, 8));
  endObject();
}

// The dictionary first (key j is object 1 + 2j, its value 2 + 2j), then
// each key followed by its value.
AutosaveListPiece AutosaveListPiece::tileMap(double width, double height, uint32_t tileSize,
                                             std::span<const uint32_t> ids, uint32_t columns) {
  AutosaveListPiece piece;
  // Id 0 marks a cell without a tile. The count must match the keys added below, as the
  // dictionary's references are laid out before them.
  const size_t tiles = size_t(std::count_if(ids.begin(), ids.end(), [](uint32_t id) { return id != 0; }));
  // Without columns a tile has no position, and the division below would be by zero. The empty
  // piece makes the joining step fail.
  if (tiles && !columns) return piece;
  const size_t entries = 3 + tiles;
  piece._bytes.reserve(16 + entries * 15);
  piece._ends.reserve(1 + 2 * entries);
  piece._refEnds.reserve(1 + 2 * entries);
  piece._refs.resize(2 * entries);
  // All key references come before all value references: with 4 entries they are 1, 3, 5, 7, then
  // 2, 4, 6, 8.
  for (uint32_t j = 0; j < entries; ++j) {
    piece._refs[j] = 1 + 2 * j;
    piece._refs[entries + j] = 2 + 2 * j;
  }
  uint8_t marker[16];
  piece._bytes.insert(piece._bytes.end(), marker, putMarker(marker, kDictionaryMarker, entries));
  piece.endObject();
  piece.addKey("width");
  piece.addReal(width);
  piece.addKey("height");
  piece.addReal(height);
  piece.addKey("tileSize");
  piece.addInteger(tileSize);
  char key[24];
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!ids[i]) continue;
    // Column first, then row: index 7 with 5 columns gives "2 1".
    char* end = std::to_chars(key, key + 10, i % columns).ptr;
    *end++ = ' ';
    end = std::to_chars(end, end + 10, i / columns).ptr;
    piece.addKey(std::string_view(key, size_t(end - key)));
    piece.addInteger(ids[i]);
  }
  return piece;
}

bool autosave_list_bytes(const std::vector<std::pair<std::string_view, const AutosaveListPiece*>>& entries,
                         NSBytes& out) {
  // The writer's numbering: the dictionary, then each key followed by its
  // value's objects.
  uint64_t objects = 1;
  for (const auto& [key, piece] : entries) {
    // Every check comes before the output is resized, so a refusal leaves it untouched.
    if (!piece || piece->empty() || !validKey(key)) return false;
    objects += 1 + piece->objectCount();
  }
  // Object bytes depend on the reference width but not on the offset width, so the table's
  // position is known before the offset width is chosen from it. One entry with a one-object piece
  // makes 3 objects and one-byte references.
  const uint8_t refSize = widthOf(objects);
  uint64_t table = kHeaderBytes + markerBytes(entries.size()) + 2 * entries.size() * refSize;
  for (const auto& [key, piece] : entries) table += markerBytes(key.size()) + key.size() + piece->byteCount(refSize);
  const uint8_t offsetSize = widthOf(table);
  out.resize(table + objects * offsetSize + kTrailerBytes);
  uint8_t* const start = out.data();
  std::vector<uint64_t> offsets(objects);
  std::memcpy(start, "bplist00", kHeaderBytes);
  uint8_t* at = putMarker(start + kHeaderBytes, kDictionaryMarker, entries.size());
  uint64_t index = 1;
  // Two passes, because the dictionary lists all keys before its values. An entry's key has number
  // index, its value index + 1, and the next key follows after all the piece's objects.
  for (const auto& entry : entries) {
    at = putBigEndian(at, index, refSize);
    index += 1 + entry.second->objectCount();
  }
  index = 1;
  for (const auto& entry : entries) {
    at = putBigEndian(at, index + 1, refSize);
    index += 1 + entry.second->objectCount();
  }
  index = 1;
  for (const auto& [key, piece] : entries) {
    offsets[index] = uint64_t(at - start);
    at = putMarker(at, kAsciiMarker, key.size());
    std::memcpy(at, key.data(), key.size());
    at = piece->writeObjects(index + 1, refSize, at + key.size(), start, &offsets[index + 1]);
    index += 1 + piece->objectCount();
  }
  offsets[0] = kHeaderBytes;
  for (const uint64_t offset : offsets) at = putBigEndian(at, offset, offsetSize);
  // The trailer is 32 bytes: six zeros, the two widths, then the object count, the top object's
  // number 0 and the table's position in eight bytes each.
  std::memset(at, 0, 6);
  at[6] = offsetSize;
  at[7] = refSize;
  at = putBigEndian(at + 8, objects, 8);
  at = putBigEndian(at, 0, 8);
  putBigEndian(at, table, 8);
  return true;
}
