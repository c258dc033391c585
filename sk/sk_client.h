#pragma once
// A participant of a live canvas: everything that shapes its strokes (tool
// and tool parameters, colour, size, opacity, layer, mirror symmetry, the
// random source of its tools) and the stroke it draws now. Every change to a
// participant travels as a command of types 21 to 32, so all devices keep
// identical participants; values from peers are checked or clamped here so
// none of them can stop a device later.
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
#include "sk/sk_stroke_buf.h"
#include "sk/sk_value.h"

struct sk_rand;
struct sk_select_s;
struct sk_state_s;
struct sk_stroke_s;
struct sk_tile_s;
struct sk_tool_s;

enum : uint32_t {
  sk_tool_mode_brush = 0,
  sk_tool_mode_pixel = 1,
  sk_tool_mode_vector = 2,
};

// The largest brush size a participant takes, in pixels.
constexpr float sk_client_max_size = 4096.0f;

struct sk_client_s : sk_object {
  // Created by sk_client_create.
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
  sk_rand* random = nullptr;         // the tools' random source (owned)
  sk_select_s* selection = nullptr;  // owned; only ever cloned from another
  float size = 10.0f;
  sk_state_s* state;              // back link, not counted
  sk_stroke_s* stroke = nullptr;  // stroke in progress (owned)
  uint32_t tool_mode = sk_tool_mode_brush;
  sk_tool_s* tool = nullptr;  // owned; its owner is this participant
  uint64_t user_id = 0;
  // Written by the vector tool: direction, lowest and highest projection.
  float gradient_x = 0, gradient_y = 0, gradient_min = 0, gradient_max = 0;
  // The private drawing surface of the stroke in progress: one slot per
  // canvas cell, each null or a pooled tile that the composite shows over
  // the participant's layer.
  std::vector<sk_tile_s*> stage_tiles;
  std::vector<sk_stroke_buf_s> stroke_bufs;  // the tool's vertex buffers for that stroke
  // The vertex of the first record the tool's update regenerates at (a
  // resume point's; 0: its start), taken by the update's emitter.
  uint32_t stroke_resume_vertex = 0;
  sk_stage_progress stage_progress;          // what the stage tiles hold of them
};

// The most mirror copies a stroke is drawn with (the original included).
constexpr uint32_t sk_client_max_mirror_copies = 64;

// A participant as it joins: a stamp brush, a source seeded with its id and
// as many empty stage-tile slots as the state's canvas has tiles.
sk_client_s* sk_client_create(sk_state_s* state, sk_client_id_t id);
// For snapshots: everything but stage tiles and stroke buffers; the random
// source goes on from the same position, the tool is cloned for the copy.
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
// Points the packed form cannot hold (sk__points_compress) make no move: a
// log line, nothing run or sent.
void sk_client_stroke_move(sk_client_s* client, uint32_t count, const sk_point_t* points);
void sk_client_stroke_end(sk_client_s* client);

// Whether a participant command (types 21 to 32) may run for this
// participant. A command that fails is dropped with a log line, the same way
// on every device: a missing table, a colour outside [0, 1], a negative or
// non-finite size or opacity, a non-finite parameter value, a texture
// generator for a code that is not one of the tool's textures or with a
// setting that is not a number, an unknown tool kind, a stroke begun twice or
// moved, cancelled or ended without one, and points that do not unpack, are
// empty or older than the stroke's start.
bool sk__client_check(sk_client_s* client, const sk::Message* msg);
// Runs a participant command that passed the check.
void sk__client_run(sk_client_s* client, const sk::Message* msg);

// Strokes in progress (sk_client_stroke.cpp). Without a drawing device the
// stroke keeps its points and nothing is drawn.
//
// Begins a stroke: an empty one when there is none, the mirror copies it is
// drawn with, and the tool's begin_stroke.
void sk__client_stroke_begin(sk_client_s* client);
// Regenerates the stroke buffers that may still change and redraws the
// stage tiles they touch (final: the stroke is being committed).
void sk__client_stroke_update(sk_client_s* client, bool final);
void sk__client_draw_stroke_bufs(sk_client_s* client);
// Applies the stage tiles to the participant's layer at its opacity (a
// missing layer is logged and the stroke dropped), then cancels.
void sk__client_stroke_end(sk_client_s* client);
// Gives the stroke buffers and stage tiles back and drops the stroke.
void sk__client_stroke_cancel(sk_client_s* client);
// The identity, then the copies the mirror mode asks for: 1 across
// x = mirror x / 2, 2 across y = mirror y / 2, 3 both and the two together,
// 4 rotations by k 2 pi / mirror x about the canvas centre (at most
// sk_client_max_mirror_copies in all). Copies that are not finite are left out.
std::vector<sk_xform_t> sk__client_mirror_transforms(const sk_client_s* client);
// Whether a rectangle of stroke geometry, or one of the stroke's mirror
// copies of it, overlaps the canvas (tools leave out what would not).
bool sk__client_reaches_canvas(const sk_client_s* client, sk_rect_t r);
// Replaces the tool with a new one of that mode (0 brush, 1 pixel tool,
// 2 vector tool) with default parameters; the stroke's buffers, written by
// the old tool, go back to the pool.
void sk__client_set_tool_mode(sk_client_s* client, uint32_t mode);
// Gives the tool's texture parameter `code` the generator of `gen`: the
// shape's settings in field order (a density held in [0, 1], at most 64
// sides); a generator without a shape changes nothing.
void sk__client_set_tex(sk_client_s* client, uint32_t code, const sk::textureGen* gen);
// Gives the stage and settled tiles back to the pool and marks the stage's
// cells dirty.
void sk__client_release_stage(sk_client_s* client);
// The cells (row-major indices) a stroke's update draws in for `region`:
// those it covers in any mirror copy, column by column, each column top to
// bottom; with `holding`, every cell holding a stage tile too.
std::vector<size_t> sk__client_cells_of(const sk_client_s* client, const sk_bounds& region, bool holding);
// The part of cell `cell` (row-major) that its stage tile may hold drawing
// in, in the tile's pixels: the stroke's drawn bounds in every mirror copy,
// rounded out (the whole cell when nothing was drawn).
sk_rect_t sk__client_stage_part(const sk_client_s* client, size_t cell);
// Gives a stage or settled tile of cell `cell` back to the pool with that
// part, outside which its pixels are 0 (sk_pool_put_tile_holding).
void sk__client_pool_tile(sk_client_s* client, size_t cell, sk_tile_s* tile);
// Marks dirty the part of each cell holding a stage tile that the stage may
// cover: its composite changes only there when the stage goes or moves.
void sk__client_mark_stage_dirty(sk_client_s* client);
