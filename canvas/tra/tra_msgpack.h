#pragma once
// The MessagePack subset of the undo actions' argument stream: a writer that
// appends the smallest form of each item to a growable byte array, and a
// bounds-checked reader over a byte range. Private to the tra module.
#include <cstddef>
#include <cstdint>

// A growable byte array (the action's blob).
struct tra_mp_buffer {
  uint8_t* bytes;  // null while empty
  size_t length;
  size_t capacity;
};

void tra_mp_write_raw(tra_mp_buffer* b, const void* bytes, size_t length);
// Grows the capacity once so that `length` more bytes fit.
void tra_mp_reserve(tra_mp_buffer* b, size_t length);
void tra_mp_write_str(tra_mp_buffer* b, const char* text, size_t length);
void tra_mp_write_bin(tra_mp_buffer* b, const void* bytes, uint32_t length);
// The bin's marker and length only; its bytes follow.
void tra_mp_write_bin_header(tra_mp_buffer* b, uint32_t length);
void tra_mp_write_array_header(tra_mp_buffer* b, uint32_t count);
void tra_mp_write_int32(tra_mp_buffer* b, int32_t value);
void tra_mp_write_bool(tra_mp_buffer* b, bool value);
void tra_mp_write_float(tra_mp_buffer* b, float value);
void tra_mp_write_double(tra_mp_buffer* b, double value);

enum tra_mp_kind {
  tra_mp_invalid = 0,  // truncated, or the unused marker 0xc1
  tra_mp_nil,
  tra_mp_bool,
  tra_mp_int,     // any integer; `i` when it fits int64, `u` otherwise
  tra_mp_float32,
  tra_mp_float64,
  tra_mp_str,     // `length` payload bytes follow
  tra_mp_bin,     // `length` payload bytes follow
  tra_mp_array,   // `length` items follow
  tra_mp_map,
  tra_mp_ext,
};

// One item header. `marker` is its first byte, so readers can accept only
// the integer kinds they want.
struct tra_mp_item {
  tra_mp_kind kind;
  uint8_t marker;
  bool boolean;
  bool is_unsigned;  // `u` holds the value (uint 64 above INT64_MAX)
  int64_t i;
  uint64_t u;
  float f;
  double d;
  uint64_t length;
};

// The unread rest of a byte range.
struct tra_mp_reader {
  const uint8_t* data;
  size_t bytes;
};

// Reads one item header (not the payload of a str or bin, nor the items of
// an array). False on a truncated header or the marker 0xc1; the reader is
// left where it was then.
bool tra_mp_read_header(tra_mp_reader* r, tra_mp_item* item);
// Skips one whole value: the payload of a str or bin, the items of an array
// (nested arrays too). False at a map or ext value, at an invalid marker or
// when the bytes end first.
bool tra_mp_skip_value(tra_mp_reader* r);
// Moves the reader to the value of the first pair whose key equals `key`.
// False when the key is not found: at the end of the bytes, at a key that
// is not a str or is 32 bytes or longer, at a value that cannot be skipped.
bool tra_mp_find_key(tra_mp_reader* r, const char* key);
