// Commands from another device reaching an engine state: the input is split
// into records (u16 little-endian length, then that many bytes), each run as
// a remote command; undo and redo replay the history as the network side
// does. Nothing may assert, crash or read out of bounds; afterwards every
// participant's textures are generated and its stroke is walked, as the
// tools will.
#include <cstdint>
#include <vector>

#include "sk/sk_client.h"
#include "sk/sk_history.h"
#include "sk/sk_state.h"
#include "sk/sk_stroke.h"
#include "sk/sk_tool.h"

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
  for (sk_client_s* c : s->clients) {
    for (const sk_tool_param& p : c->tool->params)
      if (p.gen.kind != sk_texgen_none) sk__texgen_bits(p.gen, 32);
    if (c->stroke && !c->stroke->points.empty()) {
      sk_stroke_advance_state walk = sk__stroke_fresh_state(c->stroke, *c->random);
      sk__stroke_walk(c->stroke, &walk, [](float, float) { return 8.0f; }, c->tool->find(sk_code("smoo")) ? 0.1f : 0);
    }
  }
  // The local participant can still work after whatever arrived.
  sk_client_set_size(sk_state_get_client(s), 4);
  sk_state_undo(s);
  sk_state_destroy(s);
  return 0;
}
