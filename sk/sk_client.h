#pragma once
// A participant of a live canvas: everything that shapes its strokes, and
// the stroke it draws now. Every change to a participant travels as a
// command of types 21 to 32 so that all devices keep identical participants.
//
//   sk_client_s* me = sk_state_get_client(state);
//   sk_client_set_color(me, 1, 0, 0);
//   sk_client_stroke_begin(me);
//   sk_client_stroke_move(me, n, points);   // as input arrives
//   sk_client_stroke_end(me);               // undoable
//
// A rollback (undo, redo, replay) rebuilds every participant, so fetch the
// participant again after running commands rather than keeping the pointer.
#include <cstdint>
#include <string>
#include <vector>

#include "sk/sk_msg.h"
#include "sk/sk_object.h"
#include "sk/sk_point.h"
#include "sk/sk_value.h"

struct sk_select_s;
struct sk_state_s;
struct sk_stroke_s;
struct sk_tile_s;

struct sk_client_s : sk_object {
  sk_client_s(sk_state_s* owner, sk_client_id_t client_id) : id(client_id), state(owner) {}
  ~sk_client_s() override;

  std::string avatar;
  sk_client_id_t id;
  sk_color_t color = {0, 0, 0, 1};
  int32_t layer_id = 0;
  int32_t mirror_mode = 0;  // 0 none, 1 left-right, 2 up-down, 3 both, 4 radial
  float mirror_x = 0, mirror_y = 0;
  std::string name = "Anonymous";
  float opacity = 1.0f;
  sk_select_s* selection = nullptr;  // owned; only ever cloned from another
  float size = 10.0f;
  sk_state_s* state;             // back link, not counted
  sk_stroke_s* stroke = nullptr;  // stroke in progress (owned)
  uint32_t tool_mode = 0;         // 0 stamp brush, 1 pixel tool, 2 vector tool
  uint64_t user_id = 0;
  // The private drawing surface of the stroke in progress: one slot per
  // canvas cell, each null or a pooled tile that the composite shows over
  // the participant's layer.
  std::vector<sk_tile_s*> stage_tiles;
};

sk_client_s* sk_client_create(sk_state_s* state, sk_client_id_t id);
sk_client_s* sk_client_clone(const sk_client_s* client, sk_state_s* state);

const std::string& sk_client_get_avatar(const sk_client_s* client);
const std::string& sk_client_get_name(const sk_client_s* client);
sk_color_t sk_client_get_color(const sk_client_s* client);
int32_t sk_client_get_mirror(const sk_client_s* client);
sk_stroke_s* sk_client_get_stroke(const sk_client_s* client);

// Local commands: each builds one message and runs it through the state.
void sk_client_set_color(sk_client_s* client, float r, float g, float b);
void sk_client_set_mirror(sk_client_s* client, uint8_t mode, float x, float y);
void sk_client_set_opacity(sk_client_s* client, float opacity);
void sk_client_set_size(sk_client_s* client, float size);
void sk_client_stroke_begin(sk_client_s* client);
void sk_client_stroke_cancel(sk_client_s* client);  // nothing without a stroke
void sk_client_stroke_move(sk_client_s* client, uint32_t count, const sk_point_t* points);
void sk_client_stroke_end(sk_client_s* client);

// Whether a participant command (types 21 to 32) may run for this
// participant. A command that fails is dropped with a log line, the same way
// on every device: a missing table, a colour outside [0, 1], a negative or
// non-finite size or opacity, an unknown tool kind, a stroke begun twice or
// moved, cancelled or ended without one, and points that do not unpack, are
// empty or older than the stroke's start.
bool sk__client_check(sk_client_s* client, const sk::Message* msg);
// Runs a participant command that passed the check.
void sk__client_run(sk_client_s* client, const sk::Message* msg);
// Ends the stroke in progress (canvasStroke): predicted points go, the
// stroke is released.
void sk__client_stroke_end(sk_client_s* client);
// Gives the stage tiles back to the pool and marks their cells dirty.
void sk__client_release_stage(sk_client_s* client);
