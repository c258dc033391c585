// Commands from another device reaching an engine state: the input is split
// into records (u16 little-endian length, then that many bytes), each run as
// a remote command; undo and redo replay the history as the network side
// does. Nothing may assert, crash or read out of bounds.
#include <cstdint>
#include <vector>

#include "sk/sk_client.h"
#include "sk/sk_history.h"
#include "sk/sk_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sk_state_s* s = sk_state_create(512, 512);
  size_t at = 0;
  while (at + 2 <= size) {
    size_t n = data[at] | size_t{data[at + 1]} << 8;
    at += 2;
    if (n > size - at) n = size - at;
    std::vector<uint8_t> record(data + at, data + at + n);
    at += n;
    int64_t r = sk_state_command_run(s, static_cast<uint32_t>(record.size()), record.data(), sk_origin_remote);
    if (r >= 0) sk_history_replay_from_index(s->history, static_cast<uint32_t>(r));
    if (s->history->committed.size() % 8 == 0) sk_state_update(s);
  }
  // The local participant can still work after whatever arrived.
  sk_client_set_size(sk_state_get_client(s), 4);
  sk_state_undo(s);
  sk_state_destroy(s);
  return 0;
}
