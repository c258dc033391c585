// The command dispatcher of an engine state.
#include <cstring>
#include <memory>

#include "sk/sk_canvas.h"
#include "sk/sk_client.h"
#include "sk/sk_history.h"
#include "sk/sk_log.h"
#include "sk/sk_state.h"
#include "sk/sk_thread.h"

namespace {

bool drop(const sk::Message* msg, const char* why) {
  sk_log(1, "Dropping %s from client %d: %s\n", sk__msg_type_name(msg->data_type()), msg->clientId(), why);
  return false;
}

// An undo or redo must name a command of the history that is not lost, and
// come from a known participant.
bool check_undo_redo(sk_state_s* s, const sk::Message* msg) {
  if (!msg->data()) return drop(msg, "no table");
  uint64_t undo_id = 0;
  if (auto undo = msg->data_as_canvasUndo()) undo_id = undo->undoId();
  if (auto redo = msg->data_as_canvasRedo()) undo_id = redo->undoId();
  if (!sk__state_find_client(s, msg->clientId())) return drop(msg, "unknown participant");
  int64_t at = sk_history_find_undo_id(s->history, undo_id);
  if (at < 0) return drop(msg, "unknown undo id");
  uint32_t state = 0;
  sk_history_get_item(s->history, static_cast<uint32_t>(at), nullptr, nullptr, &state);
  if (state == sk_undo_state_lost) return drop(msg, "the command is lost");
  return true;
}

bool check_client_add(sk_state_s* s, const sk::Message* msg, int origin) {
  if (!msg->data()) return drop(msg, "no table");
  if (sk__state_find_client(s, msg->clientId())) return drop(msg, "participant already present");
  if (msg->clientId() == s->local_id && s->local_id == 0) {
    if (origin == sk_origin_local) IM_ASSERT(s->local_id != 0);
    return drop(msg, "the host's own id");
  }
  return true;
}

bool check_client_command(sk_state_s* s, const sk::Message* msg) {
  sk_client_s* c = sk__state_find_client(s, msg->clientId());
  if (!c) return drop(msg, "unknown participant");
  if (msg->data_type() == sk::MessageData_clientRemove && (c == s->clients.front() || c->id == s->local_id))
    return drop(msg, "cannot remove the local participant or the host");
  return sk__client_check(c, msg);
}

bool check_canvas_command(sk_state_s* s, const sk::Message* msg) {
  if (msg->data_type() == sk::MessageData_canvasStroke) {
    sk_client_s* c = sk__state_find_client(s, msg->clientId());
    if (!c) return drop(msg, "unknown participant");
    if (!sk_client_get_stroke(c)) return drop(msg, "no stroke in progress");
  }
  return s->canvas->check(msg);
}

// Whether the command may run at all; decided only by its bytes and the
// replicated state, so every device decides alike.
bool check_command(sk_state_s* s, const sk::Message* msg, int origin) {
  int type = msg->data_type();
  // A local duplicate is a programming error, caught by the history's push.
  if (origin == sk_origin_remote && sk_history_has_undo_id(s->history, msg->undoId()))
    return drop(msg, "duplicate undo id");
  if (type >= sk::MessageData_clientRemove && type <= sk::MessageData_clientStrokeMove)
    return check_client_command(s, msg);
  if (sk__canvas_is_command(type)) return check_canvas_command(s, msg);
  switch (type) {
    case sk::MessageData_NONE:
    case sk::MessageData_chat:
    case sk::MessageData_welcome:
    case sk::MessageData_history:
      return true;
    case sk::MessageData_canvasUndo:
    case sk::MessageData_canvasRedo:
      return check_undo_redo(s, msg);
    case sk::MessageData_clientAdd:
      return check_client_add(s, msg, origin);
    default:
      return drop(msg, "not a command");  // acknowledgements and unknown types
  }
}

void run_client_add(sk_state_s* s, const sk::Message* msg, int origin) {
  sk_client_id_t id = msg->clientId();
  s->clients.push_back(sk_client_create(s, id));
  if (id == s->local_id && origin != sk_origin_history)
    sk_state_set_user_info(s, s->user_id, s->user_name.c_str(), s->user_avatar.c_str());
  if (!s->replaying) sk_state_dispatch_event(s, sk_event_client_added, sizeof id, &id);
}

int64_t dispatch(sk_state_s* s, const sk::Message* msg, int origin) {
  int type = msg->data_type();
  if (type >= sk::MessageData_clientRemove && type <= sk::MessageData_clientStrokeMove) {
    sk__client_run(sk_state_get_client_by_id(s, msg->clientId()), msg);
  } else if (sk__canvas_is_command(type)) {
    s->canvas->run(msg);
  } else if (type == sk::MessageData_canvasUndo) {
    return sk__state_undo_redo(s, msg->data_as_canvasUndo()->undoId(), 1);
  } else if (type == sk::MessageData_canvasRedo) {
    return sk__state_undo_redo(s, msg->data_as_canvasRedo()->undoId(), 2);
  } else if (type == sk::MessageData_clientAdd) {
    run_client_add(s, msg, origin);
  } else if (type == sk::MessageData_welcome || type == sk::MessageData_history) {
    sk_log(1, "Ignoring %s: this device is not joining a session\n", sk__msg_type_name(type));
  }
  return -1;
}

}  // namespace

int64_t sk_state_command_run(sk_state_s* s, uint32_t length, const uint8_t* bytes, int origin) {
  IM_ASSERT(sk_thread_is_main());
  IM_ASSERT(s);
  // Received bytes are read from 8-byte aligned storage.
  std::unique_ptr<uint64_t[]> aligned;
  if (reinterpret_cast<uintptr_t>(bytes) % 8 != 0) {
    aligned.reset(new uint64_t[(length + 7) / 8]);
    std::memcpy(aligned.get(), bytes, length);
    bytes = reinterpret_cast<const uint8_t*>(aligned.get());
  }
  if (origin == sk_origin_remote && !sk__msg_verify(bytes, length)) {
    sk_log(1, "Dropping a command of %u bytes that fails verification\n", length);
    return -1;
  }
  const sk::Message* msg = sk::GetMessage(bytes);
  int type = msg->data_type();
  if (origin == sk_origin_history && (type == sk::MessageData_canvasUndo || type == sk::MessageData_canvasRedo))
    return -1;
  if (!check_command(s, msg, origin)) return -1;
  if (origin != sk_origin_history) {
    if (msg->undoId()) sk__history_mark_undos_lost(s->history, msg->clientId());
    if (type != sk::MessageData_welcome && type != sk::MessageData_history)
      sk__history_push(s->history, length, bytes, origin);
  }
  return dispatch(s, msg, origin);
}

int64_t sk__state_undo_redo(sk_state_s* s, uint64_t undo_id, int mode) {
  IM_ASSERT(undo_id);
  int64_t index = sk_history_find_undo_id(s->history, undo_id);
  if (index < 0) IM_ASSERT(0);
  const uint8_t* item_data = nullptr;
  uint32_t item_state = 0;
  sk_history_get_item(s->history, static_cast<uint32_t>(index), nullptr, &item_data, &item_state);
  sk_client_s* local = sk__state_find_client(s, s->local_id);
  sk_log(1, "[%s] %s'ing %s\n", local ? sk_client_get_name(local).c_str() : "", mode == 1 ? "undo" : "redo",
         sk__msg_type_name(sk::GetMessage(item_data)->data_type()));
  IM_ASSERT(item_state != sk_undo_state_lost);
  return sk_history_set_undo_state(s->history, static_cast<uint32_t>(index), static_cast<uint32_t>(mode));
}
