#include "canvas/autosave_list_bytes.h"

#include <cstring>

#include "platform/foundation/ns_property_list.h"

namespace {

constexpr size_t kHeaderBytes = 8, kTrailerBytes = 32;
constexpr uint8_t kArrayMarker = 0xA, kDictionaryMarker = 0xD, kAsciiMarker = 0x5;

// Bytes needed for `v` as an unsigned big-endian number: 1, 2, 4 or 8.
uint8_t widthOf(uint64_t v) { return v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : v <= 0xFFFFFFFF ? 4 : 8; }
uint8_t log2Of(uint8_t width) { return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3; }

void appendBigEndian(uint64_t v, uint8_t width, NSBytes& out) {
  for (uint8_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * (width - 1 - i))));
}

uint64_t readBigEndian(const uint8_t* bytes, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v = v << 8 | bytes[i];
  return v;
}

// An object's type and count, as the writer marks them.
void appendMarker(uint8_t type, uint64_t count, NSBytes& out) {
  if (count < 15) {
    out.push_back(static_cast<uint8_t>(type << 4 | count));
    return;
  }
  out.push_back(static_cast<uint8_t>(type << 4 | 0xF));
  const uint8_t width = widthOf(count);
  out.push_back(static_cast<uint8_t>(0x10 | log2Of(width)));
  appendBigEndian(count, width, out);
}

// The length of an array's or dictionary's marker at `object` and the
// number of references after it; false when it is cut short.
bool readContainerMarker(const uint8_t* object, size_t length, size_t& markerBytes, uint64_t& refs) {
  const uint8_t low = object[0] & 0xF;
  uint64_t count = low;
  markerBytes = 1;
  if (low == 0xF) {
    if (length < 2 || (object[1] & 0xF0) != 0x10) return false;
    const size_t width = size_t{1} << (object[1] & 0xF);
    if (width > 8 || length < 2 + width) return false;
    count = readBigEndian(object + 2, width);
    markerBytes = 2 + width;
  }
  refs = (object[0] >> 4) == kDictionaryMarker ? 2 * count : count;
  return true;
}

bool validKey(std::string_view key) {
  for (const unsigned char c : key)
    if (c == 0 || c >= 0x80) return false;
  return true;
}

}  // namespace

AutosaveListPiece::AutosaveListPiece(const NSAny& value) {
  const NSAny whole = NSPropertyListSerialization::dataWithPropertyList(value, NSPropertyListBinaryFormat_v1_0);
  if (!whole.isData() || !cut(whole.bytes())) {
    _bytes.clear();
    _ends.clear();
    _refs.clear();
    _refEnds.clear();
  }
}

// `whole` (a list of this one value) cut into its objects.
bool AutosaveListPiece::cut(const NSBytes& whole) {
  if (whole.size() < kHeaderBytes + kTrailerBytes) return false;
  const uint8_t* trailer = whole.data() + whole.size() - kTrailerBytes;
  const size_t offsetSize = trailer[6], refSize = trailer[7];
  const uint64_t count = readBigEndian(trailer + 8, 8), top = readBigEndian(trailer + 16, 8),
                 table = readBigEndian(trailer + 24, 8);
  if (offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8 || count == 0 || top != 0 ||
      table > whole.size() - kTrailerBytes || (whole.size() - kTrailerBytes - table) / offsetSize < count)
    return false;
  _bytes.reserve(table);
  _ends.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t start = readBigEndian(whole.data() + table + i * offsetSize, offsetSize);
    const uint64_t end = i + 1 < count ? readBigEndian(whole.data() + table + (i + 1) * offsetSize, offsetSize) : table;
    if (start < kHeaderBytes || end <= start || end > table) return false;
    const uint8_t* object = whole.data() + start;
    const uint8_t type = object[0] >> 4;
    size_t kept = end - start;
    if (type == kArrayMarker || type == kDictionaryMarker) {
      uint64_t refs = 0;
      size_t marker = 0;
      if (!readContainerMarker(object, kept, marker, refs) || refs > kept || refs * refSize != kept - marker)
        return false;
      kept = marker;
      for (uint64_t r = 0; r < refs; ++r) {
        const uint64_t ref = readBigEndian(object + kept + r * refSize, refSize);
        if (ref >= count) return false;
        _refs.push_back(uint32_t(ref));
      }
    }
    _bytes.insert(_bytes.end(), object, object + kept);
    _ends.push_back(uint32_t(_bytes.size()));
    _refEnds.push_back(uint32_t(_refs.size()));
  }
  return true;
}

void AutosaveListPiece::appendObject(size_t i, uint64_t base, uint8_t refSize, NSBytes& out) const {
  const uint32_t start = i ? _ends[i - 1] : 0, refStart = i ? _refEnds[i - 1] : 0;
  out.insert(out.end(), _bytes.begin() + start, _bytes.begin() + _ends[i]);
  for (uint32_t r = refStart; r < _refEnds[i]; ++r) appendBigEndian(_refs[r] + base, refSize, out);
}

bool autosave_list_bytes(const std::vector<std::pair<std::string_view, const AutosaveListPiece*>>& entries,
                         NSBytes& out) {
  // The writer's numbering: the dictionary, then each key followed by its
  // value's objects.
  uint64_t objects = 1;
  for (const auto& [key, piece] : entries) {
    if (!piece || piece->empty() || !validKey(key)) return false;
    objects += 1 + piece->objectCount();
  }
  const uint8_t refSize = widthOf(objects);
  // Room for the dictionary, the keys, the pieces and the offset table.
  size_t bytes = kHeaderBytes + 11 + 2 * entries.size() * refSize + objects * 8 + kTrailerBytes;
  for (const auto& [key, piece] : entries) bytes += 11 + key.size() + piece->byteCount(refSize);
  out.clear();
  out.reserve(bytes);
  out.assign({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
  std::vector<uint64_t> offsets;
  offsets.reserve(objects);
  offsets.push_back(out.size());
  appendMarker(kDictionaryMarker, entries.size(), out);
  uint64_t index = 1;
  for (const auto& entry : entries) {
    appendBigEndian(index, refSize, out);
    index += 1 + entry.second->objectCount();
  }
  index = 1;
  for (const auto& entry : entries) {
    appendBigEndian(index + 1, refSize, out);
    index += 1 + entry.second->objectCount();
  }
  index = 1;
  for (const auto& [key, piece] : entries) {
    offsets.push_back(out.size());
    appendMarker(kAsciiMarker, key.size(), out);
    out.insert(out.end(), key.begin(), key.end());
    for (size_t i = 0; i < piece->objectCount(); ++i) {
      offsets.push_back(out.size());
      piece->appendObject(i, index + 1, refSize, out);
    }
    index += 1 + piece->objectCount();
  }
  const uint64_t table = out.size();
  const uint8_t offsetSize = widthOf(table);
  for (const uint64_t offset : offsets) appendBigEndian(offset, offsetSize, out);
  out.insert(out.end(), {0, 0, 0, 0, 0, 0, offsetSize, refSize});
  appendBigEndian(objects, 8, out);
  appendBigEndian(0, 8, out);
  appendBigEndian(table, 8, out);
  return true;
}
