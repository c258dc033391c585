#include "sk/sk_snapshot.h"

#include "sk/sk_canvas.h"
#include "sk/sk_client.h"
#include "sk/sk_device.h"
#include "sk/sk_history.h"
#include "sk/sk_log.h"
#include "sk/sk_state.h"
#include "sk/sk_time.h"

sk_snapshot_s::~sk_snapshot_s() { sk_state_destroy(state); }

sk_snapshot_s* sk_snapshot_create(sk_state_s* state, uint32_t flags) {
  IM_ASSERT(state);
  IM_ASSERT(!(flags & sk_snapshot_flag_for_rollback) || state->history->pending.empty());
  auto* snap = new sk_snapshot_s();
  snap->flags = flags;
  snap->time = sk_time();
  snap->history_index = sk_history_get_count_committed(state->history);
  auto* copy = new sk_state_s();
  copy->user_avatar = state->user_avatar;
  copy->local_id = state->local_id;
  copy->user_name = state->user_name;
  copy->user_id = state->user_id;
  copy->canvas = state->canvas->clone(copy);
  for (const sk_client_s* c : state->clients) sk__state_add_client(copy, sk_client_clone(c, copy));
  if (flags & sk_snapshot_flag_with_history) copy->history = sk_history_clone(state->history, copy);
  snap->state = copy;
  return snap;
}

void sk_snapshot_restore(sk_snapshot_s* snap, sk_state_s* s) {
  IM_ASSERT(snap && s);
  sk_log(1, "Restoring snapshot with %d commands\n", static_cast<int>(snap->history_index));
  const sk_state_s* from = snap->state;
  s->user_avatar = from->user_avatar;
  s->local_id = from->local_id;
  s->user_name = from->user_name;
  s->user_id = from->user_id;
  release(s->canvas);
  s->canvas = from->canvas->clone(s);
  IM_ASSERT(s->canvas->state == s);
  if (s->device) s->device->canvas = s->canvas;
  sk_canvas_add_dirty_all(s->canvas);  // an undone stroke must leave the screen
  sk__state_clear_clients(s);
  for (const sk_client_s* c : from->clients) sk__state_add_client(s, sk_client_clone(c, s));
}
