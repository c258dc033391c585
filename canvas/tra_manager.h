#pragma once
// The undo and redo history: two stacks of named actions (canvas/tra/tra.h)
// under a byte budget. Commands are registered by name; running an action
// calls its command, which makes the change and returns the inverse that
// goes on the undo stack. A bound store (tra_store) lets saved actions give
// up their blobs and lets the history survive a restart.
//
// Every operation that takes "the manager or null" uses the process-wide
// current manager (the last one created) when given null. No locks: one
// thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas/tra/tra.h"

struct tra_store;
struct tra_manager;

constexpr uint32_t TRA_MANAGER_MAGIC = 0x1337b33f;

// Performs the change the action describes; returns its inverse (owned by
// the manager afterwards) or null.
using tra_run_fn = tra_action* (*)(tra_manager* manager, tra_action* action);
// True when `incoming` is to be merged into `top` (the top undo action).
using tra_merge_fn = bool (*)(tra_action* top, tra_action* incoming);

struct tra_manager {
  uint32_t magic;
  void* cookie;
  tra_store* store;
  struct Tables;
  Tables* tables;  // command name -> run and merge callbacks (names not copied)
  uint64_t max_bytes;
  uint64_t bytes;
  std::vector<tra_action*> redos;  // the last is the top
  std::vector<tra_action*> undos;
};

tra_manager* tra_manager_create();
void tra_manager_destroy(tra_manager* manager);
// Empties both stacks and unbinds the store; commands, budget and cookie stay.
void tra_manager_reset(tra_manager* manager);
// The current manager (the last created, until it is destroyed), or null.
tra_manager* tra_manager_current();

void tra_manager_cookie_set(tra_manager* manager, void* cookie);
void* tra_manager_cookie_get(tra_manager* manager);
// `name` must stay valid for the manager's lifetime. Without a merge
// callback an earlier one stays registered.
void tra_manager_register_command(tra_manager* manager, const char* name, tra_run_fn run, tra_merge_fn merge);
void tra_manager_set_max_bytes(tra_manager* manager, uint64_t bytes);

// Runs the action (the caller keeps and destroys it) and pushes its inverse,
// or merges the change into the top undo action.
void tra_manager_run(tra_manager* manager, tra_action* action);
// Takes ownership of the action.
void tra_manager_push_undo(tra_manager* manager, tra_action* action);
// False when the stack was empty, or when the action's stored arguments could
// not be read back (it and the older actions of its stack are then dropped).
bool tra_manager_undo(tra_manager* manager);
bool tra_manager_redo(tra_manager* manager);
tra_action* tra_manager_top_undo(tra_manager* manager);
bool tra_manager_can_undo(tra_manager* manager);
bool tra_manager_can_redo(tra_manager* manager);
size_t tra_manager_get_undo_count(tra_manager* manager);
size_t tra_manager_get_redo_count(tra_manager* manager);
// Copies the description (or the name when there is none), cut to fit with
// its terminator, into `buffer`; reports the action's size and time. Index 0
// is the oldest action of the stack.
void tra_manager_get_undo_info(tra_manager* manager, size_t index, size_t size, char* buffer, uint64_t* bytes,
                               int64_t* time);
void tra_manager_get_redo_info(tra_manager* manager, size_t index, size_t size, char* buffer, uint64_t* bytes,
                               int64_t* time);
uint64_t tra_manager_get_bytes(tra_manager* manager);
// Swaps stored blobs out and drops the oldest undo actions while the
// history is over budget and the resident bytes exceed `resident_limit`.
void tra_manager_trim_memory(tra_manager* manager, uint64_t resident_limit);

// Opens and binds the store at `path` unless one is bound already.
bool tra_manager_store_bind(tra_manager* manager, const char* path);
// Reads both stacks from the bound store (their blobs stay in the store).
bool tra_manager_load(tra_manager* manager);
// Writes both stacks to the bound store in one transaction, then lets every
// stored action give up its blob. False, with every blob kept, when the
// store could not be written; true without a store.
bool tra_manager_save(tra_manager* manager, bool delete_unreferenced);
// Reads the action's blob back from the store when it lives only there.
// False when that read failed.
bool tra__manager_swap_in(tra_manager* manager, tra_action* action);
