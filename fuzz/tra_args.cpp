// Stored undo actions: any bytes taken as an action's argument blob are read
// by every getter without stopping the program, and every blob-array entry
// lies inside the blob.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "canvas/tra/tra.h"
#include "platform/base/im_assert.h"

namespace {

void check_blob_array(const tra_action* a, const char* key) {
  size_t count = 0;
  uint64_t* lengths = nullptr;
  const uint8_t** blobs = nullptr;
  int ok = tra_action_get_blob_array(a, key, &count, &lengths, &blobs);
  size_t total = 0;
  const uint8_t* base = tra_action_bits_get(a, &total);
  IM_ASSERT(ok || (count == 0 && !lengths && !blobs));
  for (size_t i = 0; i < count; i++) {
    IM_ASSERT(blobs[i] >= base && blobs[i] + lengths[i] <= base + total);
  }
  std::free(lengths);
  std::free(blobs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tra_action* a = tra_action_create("fuzz");
  tra_action_bits_set(a, size, data);
  static const char* const keys[] = {"s-tiles", "k", "w", "name", "a-key-of-exactly-thirty-one-byt"};
  for (const char* key : keys) {
    (void)tra_action_has(a, key);
    (void)tra_action_get_int(a, key);
    (void)tra_action_get_float(a, key);
    (void)tra_action_get_double(a, key);
    (void)tra_action_get_bool(a, key);
    char text[16];
    tra_action_get_string(a, key, sizeof text, text);
    size_t length = 0;
    const uint8_t* blob = tra_action_get_blob(a, key, &length);
    IM_ASSERT(blob || length == 0);
    check_blob_array(a, key);
  }
  // Appending after stored bytes keeps the earlier pairs readable.
  tra_action_set_int(a, "k", 1);
  (void)tra_action_get_int(a, "k");
  tra_action_destroy(a);
  return 0;
}
