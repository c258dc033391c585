#include "canvas/tra/tra_msgpack.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/im_assert.h"

namespace {

void put_be(tra_mp_buffer* b, uint64_t value, int bytes) {
  uint8_t out[8];
  for (int k = 0; k < bytes; k++) out[k] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - k)));
  tra_mp_write_raw(b, out, static_cast<size_t>(bytes));
}

void put_marker(tra_mp_buffer* b, uint8_t marker) { tra_mp_write_raw(b, &marker, 1); }

uint64_t get_be(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int k = 0; k < bytes; k++) v = (v << 8) | p[k];
  return v;
}

// Reads the `bytes`-byte big-endian field after the marker; false when the
// range is too short.
bool field(const tra_mp_reader* r, int bytes, uint64_t* value) {
  if (r->bytes < 1 + static_cast<size_t>(bytes)) return false;
  *value = get_be(r->data + 1, bytes);
  return true;
}

// Kind and field width of the markers 0xc0..0xdf.
struct marker_info {
  tra_mp_kind kind;
  int width;
};

marker_info info_of(uint8_t m) {
  switch (m) {
    case 0xc0: return {tra_mp_nil, 0};
    case 0xc2: case 0xc3: return {tra_mp_bool, 0};
    case 0xc4: return {tra_mp_bin, 1};
    case 0xc5: return {tra_mp_bin, 2};
    case 0xc6: return {tra_mp_bin, 4};
    case 0xc7: return {tra_mp_ext, 1};
    case 0xc8: return {tra_mp_ext, 2};
    case 0xc9: return {tra_mp_ext, 4};
    case 0xca: return {tra_mp_float32, 4};
    case 0xcb: return {tra_mp_float64, 8};
    case 0xcc: return {tra_mp_int, 1};
    case 0xcd: return {tra_mp_int, 2};
    case 0xce: return {tra_mp_int, 4};
    case 0xcf: return {tra_mp_int, 8};
    case 0xd0: return {tra_mp_int, 1};
    case 0xd1: return {tra_mp_int, 2};
    case 0xd2: return {tra_mp_int, 4};
    case 0xd3: return {tra_mp_int, 8};
    case 0xd4: case 0xd5: case 0xd6: case 0xd7: case 0xd8: return {tra_mp_ext, 0};
    case 0xd9: return {tra_mp_str, 1};
    case 0xda: return {tra_mp_str, 2};
    case 0xdb: return {tra_mp_str, 4};
    case 0xdc: return {tra_mp_array, 2};
    case 0xdd: return {tra_mp_array, 4};
    case 0xde: return {tra_mp_map, 2};
    case 0xdf: return {tra_mp_map, 4};
    default: return {tra_mp_invalid, 0};
  }
}

// Fills an item from a marker of 0xc0..0xdf and its field.
void decode_field(uint8_t m, uint64_t v, tra_mp_item* item) {
  switch (m) {
    case 0xc2: case 0xc3: item->boolean = (m == 0xc3); break;
    case 0xca: {
      uint32_t bits = static_cast<uint32_t>(v);
      std::memcpy(&item->f, &bits, 4);
      break;
    }
    case 0xcb: std::memcpy(&item->d, &v, 8); break;
    case 0xcc: case 0xcd: case 0xce: item->i = static_cast<int64_t>(v); break;
    case 0xcf:
      item->u = v;
      item->is_unsigned = v > static_cast<uint64_t>(INT64_MAX);
      item->i = item->is_unsigned ? 0 : static_cast<int64_t>(v);
      break;
    case 0xd0: item->i = static_cast<int8_t>(v); break;
    case 0xd1: item->i = static_cast<int16_t>(v); break;
    case 0xd2: item->i = static_cast<int32_t>(v); break;
    case 0xd3: item->i = static_cast<int64_t>(v); break;
    default: item->length = v; break;  // str, bin, array, map, ext lengths
  }
}

}  // namespace

void tra_mp_reserve(tra_mp_buffer* b, size_t length) {
  if (b->length + length <= b->capacity) return;
  size_t cap = b->capacity ? b->capacity : 64;
  while (cap < b->length + length) cap *= 2;
  auto* grown = static_cast<uint8_t*>(std::realloc(b->bytes, cap));
  IM_ASSERT(grown != nullptr);
  b->bytes = grown;
  b->capacity = cap;
}

void tra_mp_write_raw(tra_mp_buffer* b, const void* bytes, size_t length) {
  if (length == 0) return;
  tra_mp_reserve(b, length);
  std::memcpy(b->bytes + b->length, bytes, length);
  b->length += length;
}

void tra_mp_write_str(tra_mp_buffer* b, const char* text, size_t length) {
  IM_ASSERT(length <= UINT32_MAX);
  if (length < 32) {
    put_marker(b, static_cast<uint8_t>(0xa0 | length));
  } else if (length < 256) {
    put_marker(b, 0xd9);
    put_be(b, length, 1);
  } else if (length < 65536) {
    put_marker(b, 0xda);
    put_be(b, length, 2);
  } else {
    put_marker(b, 0xdb);
    put_be(b, length, 4);
  }
  tra_mp_write_raw(b, text, length);
}

void tra_mp_write_bin(tra_mp_buffer* b, const void* bytes, uint32_t length) {
  tra_mp_write_bin_header(b, length);
  tra_mp_write_raw(b, bytes, length);
}

void tra_mp_write_bin_header(tra_mp_buffer* b, uint32_t length) {
  if (length < 256) {
    put_marker(b, 0xc4);
    put_be(b, length, 1);
  } else if (length < 65536) {
    put_marker(b, 0xc5);
    put_be(b, length, 2);
  } else {
    put_marker(b, 0xc6);
    put_be(b, length, 4);
  }
}

void tra_mp_write_array_header(tra_mp_buffer* b, uint32_t count) {
  if (count <= 15) {
    put_marker(b, static_cast<uint8_t>(0x90 | count));
  } else if (count <= 65535) {
    put_marker(b, 0xdc);
    put_be(b, count, 2);
  } else {
    put_marker(b, 0xdd);
    put_be(b, count, 4);
  }
}

void tra_mp_write_int32(tra_mp_buffer* b, int32_t value) {
  put_marker(b, 0xd2);
  put_be(b, static_cast<uint32_t>(value), 4);
}

void tra_mp_write_bool(tra_mp_buffer* b, bool value) { put_marker(b, value ? 0xc3 : 0xc2); }

void tra_mp_write_float(tra_mp_buffer* b, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  put_marker(b, 0xca);
  put_be(b, bits, 4);
}

void tra_mp_write_double(tra_mp_buffer* b, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  put_marker(b, 0xcb);
  put_be(b, bits, 8);
}

bool tra_mp_read_header(tra_mp_reader* r, tra_mp_item* item) {
  *item = tra_mp_item{};
  if (r->bytes == 0) return false;
  uint8_t m = r->data[0];
  item->marker = m;
  size_t used = 1;
  if (m <= 0x7f) {
    item->kind = tra_mp_int;
    item->i = m;
  } else if (m >= 0xe0) {
    item->kind = tra_mp_int;
    item->i = static_cast<int8_t>(m);
  } else if (m <= 0x8f) {
    item->kind = tra_mp_map;
    item->length = m & 0x0f;
  } else if (m <= 0x9f) {
    item->kind = tra_mp_array;
    item->length = m & 0x0f;
  } else if (m <= 0xbf) {
    item->kind = tra_mp_str;
    item->length = m & 0x1f;
  } else {
    marker_info mi = info_of(m);
    if (mi.kind == tra_mp_invalid) return false;
    uint64_t v = 0;
    if (mi.width > 0 && !field(r, mi.width, &v)) return false;
    item->kind = mi.kind;
    decode_field(m, v, item);
    used += static_cast<size_t>(mi.width);
    if (m >= 0xd4 && m <= 0xd8) {
      // fixext: a type byte and 1, 2, 4, 8 or 16 data bytes
      item->length = 1 + (size_t{1} << (m - 0xd4));
    } else if (mi.kind == tra_mp_ext) {
      item->length += 1;  // the type byte
    }
  }
  r->data += used;
  r->bytes -= used;
  return true;
}

bool tra_mp_skip_value(tra_mp_reader* r) {
  uint64_t pending = 1;  // values still to skip (array items add to it)
  while (pending > 0) {
    pending--;
    tra_mp_item item;
    if (!tra_mp_read_header(r, &item)) return false;
    switch (item.kind) {
      case tra_mp_str:
      case tra_mp_bin:
        if (item.length > r->bytes) return false;
        r->data += item.length;
        r->bytes -= item.length;
        break;
      case tra_mp_array:
        // Every item takes at least one byte: a longer count is truncated.
        if (item.length > r->bytes) return false;
        pending += item.length;
        break;
      case tra_mp_map:
      case tra_mp_ext:
      case tra_mp_invalid:
        return false;
      default:
        break;  // the header was the whole value
    }
  }
  return true;
}

bool tra_mp_find_key(tra_mp_reader* r, const char* key) {
  size_t want = std::strlen(key);
  while (r->bytes > 0) {
    tra_mp_item item;
    if (!tra_mp_read_header(r, &item) || item.kind != tra_mp_str) return false;
    if (item.length >= 32 || item.length > r->bytes) return false;
    bool match = item.length == want && std::memcmp(r->data, key, want) == 0;
    r->data += item.length;
    r->bytes -= item.length;
    if (match) return true;
    if (!tra_mp_skip_value(r)) return false;
  }
  return false;
}
