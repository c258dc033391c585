// A stored undo history from any bytes: the file opens as a store or is
// refused, and everything that loads can be undone and redone to the end
// without stopping the program.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "canvas/tra_manager.h"

namespace {

tra_action* invert(tra_manager*, tra_action* a) {
  // Reads every kind of argument the canvas stores, then answers with a
  // copy of the action as its own inverse.
  (void)tra_action_get_int(a, "layer");
  (void)tra_action_get_bool(a, "undo");
  size_t count = 0;
  uint64_t* lengths = nullptr;
  const uint8_t** blobs = nullptr;
  if (tra_action_get_blob_array(a, "tiles", &count, &lengths, &blobs)) {
    free(lengths);
    free(blobs);
  }
  tra_action* inverse = tra_action_create(tra_action_get_name(a));
  size_t n = 0;
  const uint8_t* bits = tra_action_bits_get(a, &n);
  tra_action_bits_set(inverse, n, bits);
  return inverse;
}

const char* const kNames[] = {"layer-rect", "layer-set", "selection-set", "layer-opacity"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/fuzz-actions-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 0;
  bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  tra_manager* m = tra_manager_create();
  for (const char* name : kNames) tra_manager_register_command(m, name, invert, nullptr);
  if (written && tra_manager_store_bind(m, path)) {
    tra_manager_load(m);
    while (tra_manager_undo(m)) {
    }
    while (tra_manager_redo(m)) {
    }
    tra_manager_save(m, true);
  }
  tra_manager_destroy(m);
  unlink(path);
  return 0;
}
