#pragma once
// The command history of an engine state: at once its undo history and the
// log sent to the other devices. Local commands wait in `pending` until the
// network places them; remote ones go straight to `committed`. Undo and redo
// never delete a command: they set its undo state, and the canvas is rebuilt
// by replaying the history.
//
// History index: committed entries 0 .. C-1, then pending entries C .. C+P-1.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "sk/sk_history_committed.h"
#include "sk/sk_history_entry.h"
#include "sk/sk_history_ids.h"
#include "sk/sk_msg.h"
#include "sk/sk_object.h"

struct sk_state_s;
struct sk_snapshot_s;

// Origins of a command run through the state.
enum sk_origin : int {
  sk_origin_local = 0,
  sk_origin_remote = 1,
  sk_origin_history = 2,
};

struct sk_history_s : sk_object {
  ~sk_history_s() override;

  // Tells this history apart from every other one in the process (a new
  // one may take a freed one's address), and counts the changes of an
  // entry's undo state: while both stand and entries are only added, the
  // committed entries hold the same bytes and states as before.
  uint64_t serial = 0;
  uint64_t state_changes = 0;

  sk_history_committed committed;
  std::deque<sk_history_entry> pending;
  uint16_t sequence = 0;
  std::vector<sk_snapshot_s*> snapshots;  // rollback snapshots, oldest first (owned)
  sk_state_s* state = nullptr;            // owner, not counted

  // The entry at a history index (committed, then pending).
  const sk_history_entry& at(uint32_t index) const;

  // Indexes: every non-zero undo id in the history, and per participant the
  // number of its entries that carry an undo id and are undone.
  sk_history_ids undo_ids;
  std::unordered_map<sk_client_id_t, uint32_t> undone_counts;
};

// Room for a history of `commands` committed entries (at most
// sk_history_room_max: the count comes from another device), made ahead of
// the history itself: a joining device's net thread makes it as the host's
// welcome comes in, so that the main thread, which then makes the history,
// neither allocates nor clears its index and undo-id table (for 20,000
// commands, 160 and 256 KiB).
inline constexpr uint32_t sk_history_room_max = 1u << 16;
struct sk_history_room {
  uint32_t commands = 0;
  sk_history_committed committed;  // empty, its index reserved
  sk_history_ids undo_ids;         // empty, reserved
};
sk_history_room sk__history_room(uint32_t commands);
// Reserves room for `commands` entries in an empty history: the room's when
// it was made for that many (it is then taken: made for none), else afresh.
void sk__history_reserve(sk_history_s* h, uint32_t commands, sk_history_room* room);

sk_history_s* sk_history_create(sk_state_s* state);
sk_history_s* sk_history_reference(sk_history_s* h);
sk_history_s* sk_history_clone(const sk_history_s* h, sk_state_s* state);

uint32_t sk_history_get_count(const sk_history_s* h);
uint32_t sk_history_get_count_committed(const sk_history_s* h);
void sk_history_get_item(const sk_history_s* h, uint32_t index, uint32_t* length, const uint8_t** bytes,
                         uint32_t* state);
void sk_history_get_description(const sk_history_s* h, uint32_t index, size_t size, char* buffer);
void sk_history_dump(const sk_history_s* h);

// Whether an entry carries this (non-zero) undo id; constant time.
bool sk_history_has_undo_id(const sk_history_s* h, uint64_t undo_id);
// History index of the entry with this undo id, or -1.
int64_t sk_history_find_undo_id(const sk_history_s* h, uint64_t undo_id);

void sk__history_push(sk_history_s* h, uint32_t length, const uint8_t* bytes, int origin);
// Appends a command of the host's history, as it stands there, to
// `committed` (a joining device's copy).
void sk__history_append_committed(sk_history_s* h, uint32_t length, const uint8_t* bytes, uint32_t state);
// The same for an entry already built (its sequence is left as it is).
void sk__history_adopt_committed(sk_history_s* h, sk_history_entry&& e);
// The same for entries already built, in order, taken out of `entries`: the
// list joins the history as a block as it is, its entries not moved, and the
// indexes take them in one pass (a joining device adopts its history a chunk
// at a time).
void sk__history_adopt_committed(sk_history_s* h, std::vector<sk_history_entry>& entries);
void sk__history_merge_stroke_moves(sk_history_s* h, int incoming_type);
void sk__history_move_pendings(sk_history_s* h, uint16_t seq);
// Ends the participant's redo chain for a new command of theirs with an undo
// id: its trailing undone entries become lost. The states of a participant's
// entries follow from its own commands alone (nobody else may undo or redo
// them), in the order it made them, which is also their session order: so
// the device that makes the command decides as every other device does when
// the command reaches it, and nothing changes when the command is placed.
void sk__history_mark_undos_lost(sk_history_s* h, sk_client_id_t client);
// Whether a history may hold this (verified) message: the join's own
// messages and the acknowledgements never stand in one.
bool sk__history_may_hold(const uint8_t* message);
// Whether a message is one of the undoable types and carries an undo id.
bool sk__history_is_undoable(const sk::Message* msg);
// Returns the history index to replay from, or -1.
int64_t sk_history_set_undo_state(sk_history_s* h, uint32_t index, uint32_t state);
bool sk_history_get_undo_point(const sk_history_s* h, sk_client_id_t client, uint64_t* undo_id);
bool sk_history_get_redo_point(const sk_history_s* h, sk_client_id_t client, uint64_t* undo_id);
// Restores the newest snapshot at or below the index (or resets the state)
// and runs the history again from there.
void sk_history_replay_from_index(sk_history_s* h, uint32_t index);
// Tile images kept for the rollback snapshots alone stay within this budget
// (the oldest snapshots go first).
inline constexpr uint64_t sk_snapshot_budget_bytes = uint64_t{64} << 20;
// Takes a rollback snapshot when due (called at the end of every update).
void sk__history_snap(sk_history_s* h);
