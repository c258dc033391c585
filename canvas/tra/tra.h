#pragma once
// Undo actions: a named step of the canvas history whose arguments are a
// flat stream of MessagePack key/value pairs (no count, no map header),
// appended by the setters and searched from the start by the getters.
//
//   tra_action* a = tra_action_create("selection");
//   tra_action_set_int(tra_action_set_string(a, "mode", "replace"), "w", 1024);
//   tra_action_set_blob_array(a, "s-tiles", count, lengths, blobs);
//   ...
//   size_t n; uint64_t* lens; const uint8_t** ptrs;
//   if (tra_action_get_blob_array(a, "s-tiles", &n, &lens, &ptrs)) { ...; free(lens); free(ptrs); }
//   tra_action_destroy(a);
//
// Keys are MessagePack str items; a key of 32 bytes or more can be written
// but is never found and hides every pair behind it. A key appended twice
// reads as its first value. Values are written in their smallest form
// (fixstr / str 8 / 16 / 32, bin 8 / 16 / 32, fixarray / array 16 / 32);
// integers always as int 32, floats as float 32, doubles as float 64.
//
// Blobs can come back from storage, so every getter checks each length
// against the bytes left and answers "absent" (or failure) for a truncated
// or malformed stream; nothing in a stored blob stops the program.
#include <cstddef>
#include <cstdint>
#include <ctime>

struct tra_action {
  char* name;  // owned copy, never null
  char* desc;  // owned, or null
  int64_t time;  // seconds since 1970
  // The argument blob and its writer's state: bytes (null while empty and
  // while the blob lives only in the store), length and capacity.
  uint8_t* bits;
  size_t bits_length;
  size_t bits_capacity;
  int32_t aid;             // row id in the action store; 0 when never stored
  uint32_t swapped_bytes;  // blob length while it lives only in the store
};

// A new action with a copy of `name` (which must be given), no
// description, time 0, an empty blob and aid 0.
tra_action* tra_action_create(const char* name);
// Frees the blob, the name, the description and the action; null is ignored.
void tra_action_destroy(tra_action* action);

const char* tra_action_get_name(const tra_action* action);
// Null when the action has none.
const char* tra_action_get_desc(const tra_action* action);
// Replaces the description with the formatted text.
void tra_action_set_desc(tra_action* action, const char* format, ...) __attribute__((format(printf, 2, 3)));
int64_t tra_action_get_time(const tra_action* action);
void tra_action_set_time(tra_action* action, int64_t seconds);

// The blob (null when there is none) and its length.
const uint8_t* tra_action_bits_get(const tra_action* action, size_t* length);
// Gives an action without a blob a copy of the bytes as its blob (a length
// of 0 leaves it without one). The action must have no blob.
void tra_action_bits_set(tra_action* action, size_t length, const void* bytes);

// Setters: append the key and the value; each returns the action.
tra_action* tra_action_set_int(tra_action* action, const char* key, int32_t value);
tra_action* tra_action_set_bool(tra_action* action, const char* key, bool value);
tra_action* tra_action_set_float(tra_action* action, const char* key, float value);
tra_action* tra_action_set_double(tra_action* action, const char* key, double value);
// Null text writes an empty str.
tra_action* tra_action_set_string(tra_action* action, const char* key, const char* text);
tra_action* tra_action_set_blob(tra_action* action, const char* key, size_t length, const void* bytes);
// The key, an array header of `count`, then one bin per entry of
// lengths[i] bytes copied from blobs[i]. Each length is taken as its low
// 32 bits; a length of 0 writes an empty bin without reading blobs[i].
// The caller keeps its tables and blobs.
void tra_action_set_blob_array(tra_action* action, const char* key, size_t count, const size_t* lengths,
                               const void* const* blobs);
// The same array written in pieces, for entries whose bytes other threads
// fill in: begin appends the key and the header of `count` entries and
// makes room, once, for entries holding at most `max_bytes` in all; then
// each of the `count` entries, in order, is appended by
// tra_action_put_blob_array_entry, which writes its bin header and returns
// where its `length` bytes go (null for 0). Those bytes may be written from
// any thread, until the blob next changes; nothing else may be set on the
// action between begin and end, which gives back the room left unused.
void tra_action_begin_blob_array(tra_action* action, const char* key, size_t count, size_t max_bytes);
uint8_t* tra_action_put_blob_array_entry(tra_action* action, size_t length);
void tra_action_end_blob_array(tra_action* action);

// True when the key is found.
bool tra_action_has(const tra_action* action, const char* key);
// Any integer kind up to 32 bits whose value fits int32 (fixints, uint 8,
// 16, 32, int 8, 16, 32); absent or another kind -> 2147483647.
int32_t tra_action_get_int(const tra_action* action, const char* key);
// float 32 only; otherwise +infinity.
float tra_action_get_float(const tra_action* action, const char* key);
// float 64 only; otherwise +infinity.
double tra_action_get_double(const tra_action* action, const char* key);
// True only for a bool true.
bool tra_action_get_bool(const tra_action* action, const char* key);
// Copies the str value and a terminating zero into `buffer` when both fit
// in `size`; otherwise (absent, another kind, too long) the buffer holds
// the empty string. Nothing is written when `size` is 0.
void tra_action_get_string(const tra_action* action, const char* key, size_t size, char* buffer);
// The whole str value, however long: a pointer into the action's own blob
// (not terminated; valid until the blob changes) and its length; absent,
// another kind or a str running past the blob -> null and 0.
const char* tra_action_get_string_bytes(const tra_action* action, const char* key, size_t* length);
// A pointer into the action's own blob (valid until the blob changes) and
// its length; absent or another kind -> null and 0.
const uint8_t* tra_action_get_blob(const tra_action* action, const char* key, size_t* length);
// Sets the outputs to 0 and null, then looks the key up. Absent key:
// success (1) with count 0 and no tables. Present: the value must be an
// array of bin entries, each lying inside the blob; then `lengths` and
// `blobs` are new tables of `count` entries (allocated with malloc, freed by
// the caller with free) holding each entry's length and a pointer into the
// action's own blob (no copy; valid until the blob changes), and the result
// is 1. A value that is not an array, an entry that is not a bin or whose
// length runs past the blob is a failure (0) with the outputs left at 0 and
// null.
int tra_action_get_blob_array(const tra_action* action, const char* key, size_t* count, uint64_t** lengths,
                              const uint8_t*** blobs);
