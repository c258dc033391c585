#include "canvas/tra/tra.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "canvas/tra/tra_msgpack.h"
#include "platform/base/im_assert.h"

namespace {

char* copy_text(const char* text) {
  size_t n = std::strlen(text);
  auto* out = static_cast<char*>(std::malloc(n + 1));
  IM_ASSERT(out != nullptr);
  std::memcpy(out, text, n + 1);
  return out;
}

// The action's blob seen as the writer's buffer, and back.
tra_mp_buffer writer_of(const tra_action* a) { return tra_mp_buffer{a->bits, a->bits_length, a->bits_capacity}; }

void store_writer(tra_action* a, const tra_mp_buffer& b) {
  a->bits = b.bytes;
  a->bits_length = b.length;
  a->bits_capacity = b.capacity;
}

// Appends the key; the caller appends the value to the same buffer.
tra_mp_buffer begin_pair(tra_action* a, const char* key) {
  IM_ASSERT(a != nullptr);
  IM_ASSERT(key != nullptr);
  tra_mp_buffer b = writer_of(a);
  tra_mp_write_str(&b, key, std::strlen(key));
  return b;
}

// A reader at the value of the key's first pair; false when not found.
bool find_value(const tra_action* a, const char* key, tra_mp_reader* r) {
  IM_ASSERT(a != nullptr);
  IM_ASSERT(key != nullptr);
  *r = tra_mp_reader{a->bits, a->bits ? a->bits_length : 0};
  return tra_mp_find_key(r, key);
}

bool find_header(const tra_action* a, const char* key, tra_mp_reader* r, tra_mp_item* item) {
  return find_value(a, key, r) && tra_mp_read_header(r, item);
}

bool is_accepted_int_marker(uint8_t m) {
  return m <= 0x7f || m >= 0xe0 || (m >= 0xcc && m <= 0xce) || (m >= 0xd0 && m <= 0xd2);
}

}  // namespace

tra_action* tra_action_create(const char* name) {
  IM_ASSERT(name);
  auto* a = static_cast<tra_action*>(std::calloc(1, sizeof(tra_action)));
  IM_ASSERT(a != nullptr);
  a->name = copy_text(name);
  return a;
}

void tra_action_destroy(tra_action* action) {
  if (!action) return;
  std::free(action->bits);
  std::free(action->name);
  std::free(action->desc);
  std::free(action);
}

const char* tra_action_get_name(const tra_action* action) { return action->name; }
const char* tra_action_get_desc(const tra_action* action) { return action->desc; }
int64_t tra_action_get_time(const tra_action* action) { return action->time; }
void tra_action_set_time(tra_action* action, int64_t seconds) { action->time = seconds; }

void tra_action_set_desc(tra_action* action, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  char* text = nullptr;
  if (n >= 0) {
    text = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    IM_ASSERT(text != nullptr);
    std::vsnprintf(text, static_cast<size_t>(n) + 1, format, again);
  }
  va_end(again);
  std::free(action->desc);
  action->desc = text;
}

const uint8_t* tra_action_bits_get(const tra_action* action, size_t* length) {
  *length = action->bits ? action->bits_length : 0;
  return action->bits;
}

void tra_action_bits_set(tra_action* action, size_t length, const void* bytes) {
  IM_ASSERT(action->bits == nullptr);
  if (length == 0) return;
  tra_mp_buffer b{nullptr, 0, 0};
  tra_mp_write_raw(&b, bytes, length);
  store_writer(action, b);
}

tra_action* tra_action_set_int(tra_action* action, const char* key, int32_t value) {
  tra_mp_buffer b = begin_pair(action, key);
  tra_mp_write_int32(&b, value);
  store_writer(action, b);
  return action;
}

tra_action* tra_action_set_bool(tra_action* action, const char* key, bool value) {
  tra_mp_buffer b = begin_pair(action, key);
  tra_mp_write_bool(&b, value);
  store_writer(action, b);
  return action;
}

tra_action* tra_action_set_float(tra_action* action, const char* key, float value) {
  tra_mp_buffer b = begin_pair(action, key);
  tra_mp_write_float(&b, value);
  store_writer(action, b);
  return action;
}

tra_action* tra_action_set_double(tra_action* action, const char* key, double value) {
  tra_mp_buffer b = begin_pair(action, key);
  tra_mp_write_double(&b, value);
  store_writer(action, b);
  return action;
}

tra_action* tra_action_set_string(tra_action* action, const char* key, const char* text) {
  tra_mp_buffer b = begin_pair(action, key);
  if (text) {
    tra_mp_write_str(&b, text, std::strlen(text));
  } else {
    tra_mp_write_str(&b, "", 0);
  }
  store_writer(action, b);
  return action;
}

tra_action* tra_action_set_blob(tra_action* action, const char* key, size_t length, const void* bytes) {
  IM_ASSERT(length <= UINT32_MAX);
  tra_mp_buffer b = begin_pair(action, key);
  tra_mp_write_bin(&b, bytes, static_cast<uint32_t>(length));
  store_writer(action, b);
  return action;
}

void tra_action_set_blob_array(tra_action* action, const char* key, size_t count, const size_t* lengths,
                               const void* const* blobs) {
  IM_ASSERT(count <= UINT32_MAX);
  tra_mp_buffer b = begin_pair(action, key);
  // One growth for the whole array: 5 header bytes at most per entry.
  size_t total = 5;
  for (size_t i = 0; i < count; i++) total += 5 + static_cast<uint32_t>(lengths[i]);
  tra_mp_reserve(&b, total);
  tra_mp_write_array_header(&b, static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; i++) {
    auto length = static_cast<uint32_t>(lengths[i]);  // the low 32 bits
    tra_mp_write_bin(&b, length ? blobs[i] : nullptr, length);
  }
  store_writer(action, b);
}

void tra_action_begin_blob_array(tra_action* action, const char* key, size_t count, size_t max_bytes) {
  IM_ASSERT(count <= UINT32_MAX);
  tra_mp_buffer b = begin_pair(action, key);
  tra_mp_reserve(&b, 5 + 5 * count + max_bytes);
  tra_mp_write_array_header(&b, static_cast<uint32_t>(count));
  store_writer(action, b);
}

uint8_t* tra_action_put_blob_array_entry(tra_action* action, size_t length) {
  IM_ASSERT(length <= UINT32_MAX);
  tra_mp_buffer b = writer_of(action);
  // The room was made by begin: the blob must not move under the writers
  // of earlier entries.
  IM_ASSERT(b.length + 5 + length <= b.capacity);
  tra_mp_write_bin_header(&b, static_cast<uint32_t>(length));
  uint8_t* bytes = length ? b.bytes + b.length : nullptr;
  b.length += length;
  store_writer(action, b);
  return bytes;
}

void tra_action_end_blob_array(tra_action* action) {
  // The allocator shrinks a block where it lies: no copy.
  if (!action->bits || action->bits_capacity - action->bits_length <= action->bits_length / 4) return;
  auto* shrunk = static_cast<uint8_t*>(std::realloc(action->bits, action->bits_length));
  if (!shrunk) return;
  action->bits = shrunk;
  action->bits_capacity = action->bits_length;
}

bool tra_action_has(const tra_action* action, const char* key) {
  tra_mp_reader r;
  return find_value(action, key, &r);
}

int32_t tra_action_get_int(const tra_action* action, const char* key) {
  constexpr int32_t absent = std::numeric_limits<int32_t>::max();
  tra_mp_reader r;
  tra_mp_item item;
  if (!find_header(action, key, &r, &item) || item.kind != tra_mp_int) return absent;
  if (!is_accepted_int_marker(item.marker)) return absent;
  if (item.i > std::numeric_limits<int32_t>::max()) return absent;  // uint 32 above INT32_MAX
  return static_cast<int32_t>(item.i);
}

float tra_action_get_float(const tra_action* action, const char* key) {
  tra_mp_reader r;
  tra_mp_item item;
  if (!find_header(action, key, &r, &item) || item.kind != tra_mp_float32) return INFINITY;
  return item.f;
}

double tra_action_get_double(const tra_action* action, const char* key) {
  tra_mp_reader r;
  tra_mp_item item;
  if (!find_header(action, key, &r, &item) || item.kind != tra_mp_float64) return INFINITY;
  return item.d;
}

bool tra_action_get_bool(const tra_action* action, const char* key) {
  tra_mp_reader r;
  tra_mp_item item;
  return find_header(action, key, &r, &item) && item.kind == tra_mp_bool && item.boolean;
}

void tra_action_get_string(const tra_action* action, const char* key, size_t size, char* buffer) {
  if (size == 0) return;
  buffer[0] = '\0';
  tra_mp_reader r;
  tra_mp_item item;
  if (!find_header(action, key, &r, &item) || item.kind != tra_mp_str) return;
  if (item.length > r.bytes || item.length >= size) return;
  std::memcpy(buffer, r.data, item.length);
  buffer[item.length] = '\0';
}

const char* tra_action_get_string_bytes(const tra_action* action, const char* key, size_t* length) {
  *length = 0;
  tra_mp_reader r;
  tra_mp_item item;
  if (!find_header(action, key, &r, &item) || item.kind != tra_mp_str || item.length > r.bytes) return nullptr;
  *length = item.length;
  return reinterpret_cast<const char*>(r.data);
}

const uint8_t* tra_action_get_blob(const tra_action* action, const char* key, size_t* length) {
  *length = 0;
  tra_mp_reader r;
  tra_mp_item item;
  if (!find_header(action, key, &r, &item) || item.kind != tra_mp_bin || item.length > r.bytes) return nullptr;
  *length = item.length;
  return r.data;
}

int tra_action_get_blob_array(const tra_action* action, const char* key, size_t* count, uint64_t** lengths,
                              const uint8_t*** blobs) {
  *count = 0;
  *lengths = nullptr;
  *blobs = nullptr;
  tra_mp_reader reader;
  if (!find_value(action, key, &reader)) return 1;
  tra_mp_item item;
  if (!tra_mp_read_header(&reader, &item) || item.kind != tra_mp_array) return 0;
  // Every entry takes at least two bytes (an empty bin 8): refuse a count
  // the blob cannot hold before allocating for it.
  if (item.length > reader.bytes / 2) return 0;
  size_t n = item.length;
  if (n == 0) return 1;
  auto* lens = static_cast<uint64_t*>(std::malloc(n * sizeof(uint64_t)));
  auto* ptrs = static_cast<const uint8_t**>(std::malloc(n * sizeof(const uint8_t*)));
  IM_ASSERT(lens != nullptr && ptrs != nullptr);
  for (size_t i = 0; i < n; i++) {
    tra_mp_item bin;
    if (!tra_mp_read_header(&reader, &bin) || bin.kind != tra_mp_bin || bin.length > reader.bytes) {
      std::free(lens);
      std::free(ptrs);
      return 0;
    }
    lens[i] = bin.length;
    ptrs[i] = reader.data;
    reader.data += bin.length;
    reader.bytes -= bin.length;
  }
  *count = n;
  *lengths = lens;
  *blobs = ptrs;
  return 1;
}
