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

bool drop_dispatch(const sk::Message* msg, const char* why) {
  sk_log(1, "Dropping %s from client %d: %s\n", sk__msg_type_name(msg->data_type()), msg->clientId(), why);
  return false;
}

// An undo or redo must come from a known participant, in its own name, and
// name a command of its own in the history that is not lost: nobody undoes
// or redoes another participant's work, so the states of a participant's
// commands follow from its own commands alone.
bool check_undo_redo(sk_state_s* s, const sk::Message* msg) {
  if (!msg->data()) return drop_dispatch(msg, "no table");
  uint64_t undo_id = 0;
  sk_client_id_t named = 0;
  if (auto undo = msg->data_as_canvasUndo()) undo_id = undo->undoId(), named = undo->clientId();
  if (auto redo = msg->data_as_canvasRedo()) undo_id = redo->undoId(), named = redo->clientId();
  if (!sk__state_find_client(s, msg->clientId())) return drop_dispatch(msg, "unknown participant");
  if (named != msg->clientId()) return drop_dispatch(msg, "the table names another participant");
  int64_t at = sk_history_find_undo_id(s->history, undo_id);
  if (at < 0) return drop_dispatch(msg, "unknown undo id");
  const sk_history_entry& e = s->history->at(static_cast<uint32_t>(at));
  if (sk::GetMessage(e.bytes.data())->clientId() != msg->clientId())
    return drop_dispatch(msg, "the command is another participant's");
  if (e.state == sk_undo_state_lost) return drop_dispatch(msg, "the command is lost");
  return true;
}

bool check_client_add(sk_state_s* s, const sk::Message* msg, int origin) {
  if (!msg->data()) return drop_dispatch(msg, "no table");
  if (sk__state_find_client(s, msg->clientId())) return drop_dispatch(msg, "participant already present");
  // Participant -1 marks a device still joining: no participant has it.
  if (msg->clientId() == static_cast<sk_client_id_t>(-1)) return drop_dispatch(msg, "the id of a joining device");
  if (msg->clientId() == s->local_id && s->local_id == 0) {
    if (origin == sk_origin_local) IM_ASSERT(s->local_id != 0);
    return drop_dispatch(msg, "the host's own id");
  }
  return true;
}

bool check_client_command(sk_state_s* s, const sk::Message* msg) {
  sk_client_s* c = sk__state_find_client(s, msg->clientId());
  if (!c) return drop_dispatch(msg, "unknown participant");
  // Decided by the shared participant list alone: the first participant is
  // the host. (A peer's command in this device's own name never gets here.)
  if (msg->data_type() == sk::MessageData_clientRemove && c == s->clients.front())
    return drop_dispatch(msg, "cannot remove the host");
  return sk__client_check(c, msg);
}

bool check_canvas_command(sk_state_s* s, const sk::Message* msg) {
  if (msg->data_type() == sk::MessageData_canvasStroke) {
    sk_client_s* c = sk__state_find_client(s, msg->clientId());
    if (!c) return drop_dispatch(msg, "unknown participant");
    if (!sk_client_get_stroke(c)) return drop_dispatch(msg, "no stroke in progress");
  }
  return s->canvas->check(msg);
}

// Whether the command may run at all; decided only by its bytes and the
// replicated state, so every device decides alike.
bool check_command(sk_state_s* s, const sk::Message* msg, int origin) {
  int type = msg->data_type();
  // An undo id belongs to the undoable types, which always carry one: an id
  // elsewhere would end its sender's redo chain (even on a command that is
  // then dropped), and an undoable command without one could never be undone.
  bool undoable = sk__canvas_is_command(type);  // the undoable types; false for NONE
  // A joining device takes nothing from the host before its welcome.
  if (origin == sk_origin_remote && s->local_id == static_cast<sk_client_id_t>(-1) && type != sk::MessageData_welcome)
    return drop_dispatch(msg, "a command before the welcome");
  if (msg->undoId() && !undoable) return drop_dispatch(msg, "an undo id on a command that is not undoable");
  if (!msg->undoId() && undoable) return drop_dispatch(msg, "an undoable command without an undo id");
  // The host never sends a device its own commands back; one in this
  // device's name is forged. Only the host's announcement of the device's
  // own participant carries its id.
  if (origin == sk_origin_remote && msg->clientId() == s->local_id && type != sk::MessageData_clientAdd)
    return drop_dispatch(msg, "a peer's command in this device's name");
  // A local duplicate is a programming error, caught by the history's push.
  if (origin == sk_origin_remote && sk_history_has_undo_id(s->history, msg->undoId()))
    return drop_dispatch(msg, "duplicate undo id");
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
      return drop_dispatch(msg, "not a command");  // acknowledgements and unknown types
  }
}

void run_client_add(sk_state_s* s, const sk::Message* msg, int origin) {
  sk_client_id_t id = msg->clientId();
  sk__state_add_client(s, sk_client_create(s, id));
  if (id == s->local_id && origin != sk_origin_history)
    sk_state_set_user_info(s, s->user_id, s->user_name.c_str(), s->user_avatar.c_str());
  if (!s->replaying) sk_state_dispatch_event(s, sk_event_client_added, sizeof id, &id);
}

int64_t dispatch(sk_state_s* s, const sk::Message* msg, int origin, bool& ok) {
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
  } else if (type == sk::MessageData_welcome) {
    ok = origin == sk_origin_remote && sk__state_welcome(s, msg);
  } else if (type == sk::MessageData_history) {
    ok = origin == sk_origin_remote && sk__state_history_chunk(s, msg);
  }
  return -1;
}

// `verified`: the caller verified remote bytes already.
int64_t command_run(sk_state_s* s, uint32_t length, const uint8_t* bytes, int origin, bool verified) {
  IM_ASSERT(sk_thread_is_main());
  IM_ASSERT(s);
  // Received bytes are read from 8-byte aligned storage.
  std::unique_ptr<uint64_t[]> aligned;
  if (reinterpret_cast<uintptr_t>(bytes) % 8 != 0) {
    aligned.reset(new uint64_t[(length + 7) / 8]);
    std::memcpy(aligned.get(), bytes, length);
    bytes = reinterpret_cast<const uint8_t*>(aligned.get());
  }
  s->last_run_dropped = true;
  if (origin == sk_origin_remote && !verified && !sk__msg_verify(bytes, length)) {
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
  bool ok = true;
  int64_t r = dispatch(s, msg, origin, ok);
  s->last_run_dropped = !ok;
  return r;
}

}  // namespace

int64_t sk_state_command_run(sk_state_s* s, uint32_t length, const uint8_t* bytes, int origin) {
  return command_run(s, length, bytes, origin, false);
}

int64_t sk__state_command_run_verified(sk_state_s* s, uint32_t length, const uint8_t* bytes) {
  return command_run(s, length, bytes, sk_origin_remote, true);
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
  // The dispatcher drops an undo or redo of a lost command before it gets here.
  IM_ASSERT(item_state != sk_undo_state_lost);
  return sk_history_set_undo_state(s->history, static_cast<uint32_t>(index), static_cast<uint32_t>(mode));
}
