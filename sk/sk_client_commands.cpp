// The participant commands (types 21 to 32): the checks that drop_command a command
// alike on every device, and what a command that passes does. Values from
// peers are clamped where the Part gives a range, so a stored value can
// never stop a device later.
#include <algorithm>
#include <cmath>
#include <vector>

#include "sk/sk_canvas.h"
#include "sk/sk_client.h"
#include "sk/sk_event.h"
#include "sk/sk_log.h"
#include "sk/sk_points.h"
#include "sk/sk_pool.h"
#include "sk/sk_rand.h"
#include "sk/sk_state.h"
#include "sk/sk_stroke.h"
#include "sk/sk_tool.h"

// ---- checks -----------------------------------------------------------------

namespace {

// Gives false whatever the reason, so a check can end in `return drop_command(...)` or `condition
// || drop_command(...)`, where the log line is written only if the condition failed.
bool drop_command(const sk::Message* msg, const char* why) {
  sk_log(1, "Dropping %s from client %d: %s\n", sk__msg_type_name(msg->data_type()), msg->clientId(), why);
  return false;
}

bool finite_unit(float v) { return std::isfinite(v) && v >= 0 && v <= 1; }

bool has_table(const sk::Message* msg) { return msg->data() != nullptr; }

// Points of a move, checked against the stroke they would join. They are
// decoded once: the run appends what the check decoded.
bool check_move(sk_client_s* client, const sk::Message* msg) {
  sk_state_s* state = client->state;
  // Forgotten before the first test: a check that fails must not leave an earlier move's mark for
  // append_points to match.
  state->checked_move = nullptr;
  state->checked_points.clear();
  if (!client->stroke) return drop_command(msg, "no stroke in progress");
  const sk::clientStrokeMove* move = msg->data_as_clientStrokeMove();
  if (!move->points()) return drop_command(msg, "no points");
  std::vector<sk_point_t>& pts = state->checked_points;
  if (!sk__points_decompress(state->decompressor, move->points()->size(), move->points()->data(), &pts))
    return drop_command(msg, "points do not unpack");
  // The stroke's points that stay once real points replace predictions.
  const auto& old = client->stroke->points;
  size_t kept = old.size();
  // Has to make the same choice as append_points, which clears predictions when the first new
  // point is real. With 10 points of which the last 3 are predicted, a real first point keeps 7, a
  // predicted one keeps all 10.
  if (!(pts[0].flags & sk_point_flag_predicted))
    while (kept > 0 && (old[kept - 1].flags & sk_point_flag_predicted)) --kept;
  if (kept + pts.size() > sk_points_max_per_stroke) {
    // Logged here and not through drop_command, whose reason is a fixed string with no room for
    // the limit.
    sk_log(1, "Dropping %s from client %d: the stroke would hold more than %u points\n",
           sk__msg_type_name(msg->data_type()), msg->clientId(), static_cast<unsigned>(sk_points_max_per_stroke));
    return false;
  }
  // With nothing kept, append_points takes the first new point's time as the stroke's start, so
  // the points are measured against that one here too.
  double start = kept > 0 ? client->stroke->start_time : pts[0].time;
  for (const auto& p : pts)
    if (!(p.time >= start)) return drop_command(msg, "a point is older than the stroke's start");
  // Set last, once every test has passed: append_points takes the decoded points only if this is
  // the message it is running.
  state->checked_move = msg;
  return true;
}

// A stroke can begin only when none is in progress and be cancelled only when one is;
// client->stroke alone tells which.
bool check_stroke(sk_client_s* client, const sk::Message* msg) {
  bool cancel = msg->data_as_clientStroke()->cancel();
  if (cancel && !client->stroke) return drop_command(msg, "cancel without a stroke");
  if (!cancel && client->stroke) return drop_command(msg, "begin during a stroke");
  return true;
}

// Reads only the fields of the shape the tag names. The shape() test comes first because the
// shape_as_ results are used without a null test.
bool finite_shape(const sk::textureGen* gen) {
  if (!gen->shape()) return true;  // no shape (the tag may name one whose table is absent)
  switch (gen->shape_type()) {
    case sk::Shape_dots: return std::isfinite(gen->shape_as_dots()->density());
    case sk::Shape_polygon: {
      auto s = gen->shape_as_polygon();
      return std::isfinite(s->aspect()) && std::isfinite(s->edge0()) && std::isfinite(s->edge1()) &&
             std::isfinite(s->sides());
    }
    case sk::Shape_round: {
      auto s = gen->shape_as_round();
      return std::isfinite(s->aspect()) && std::isfinite(s->hardness());
    }
    case sk::Shape_rect: {
      auto s = gen->shape_as_rect();
      return std::isfinite(s->aspect()) && std::isfinite(s->hardness());
    }
    default: return true;  // no shape: changes nothing
  }
}

// Only a generator changes a texture; it must name one of the tool's
// texture parameters and carry numbers.
bool check_texture(sk_client_s* client, const sk::Message* msg) {
  auto table = msg->data_as_clientSetTexture();
  const sk::textureGen* gen = table->texture_as_textureGen();
  // A texture of another kind, or none, passes: sk__client_run then sets nothing but still raises
  // the texture event.
  if (!gen) return true;
  const sk_tool_param* param = client->tool->find(table->param());
  if (!param || param->type != sk_param_texture) return drop_command(msg, "the tool has no such texture");
  return finite_shape(gen) || drop_command(msg, "a shape setting is not a number");
}

}  // namespace

// Must pass before sk__client_run is given the message: that function uses the colour, name,
// avatar and points without testing for them again.
bool sk__client_check(sk_client_s* client, const sk::Message* msg) {
  if (!has_table(msg)) return drop_command(msg, "no table");
  switch (msg->data_type()) {
    // Any values pass here. The layer is looked up when the stroke ends, where a missing one is
    // logged, and mirror copies that are not finite are left out by sk__client_mirror_transforms.
    case sk::MessageData_clientRemove:
    case sk::MessageData_clientSetLayer:
    case sk::MessageData_clientSetMirror:
      return true;
    case sk::MessageData_clientInfo: {
      auto info = msg->data_as_clientInfo();
      return (info->avatar() && info->name()) || drop_command(msg, "missing name or avatar");
    }
    case sk::MessageData_clientSetColor: {
      const sk::Color3* c = msg->data_as_clientSetColor()->color();
      if (!c) return drop_command(msg, "no colour");
      return (finite_unit(c->r()) && finite_unit(c->g()) && finite_unit(c->b())) || drop_command(msg, "colour outside [0, 1]");
    }
    case sk::MessageData_clientSetOpacity:
      // Only the range is left to sk__client_run: 1.5 passes and is stored as 1. A value that is
      // not a number has to stop here, since std::clamp would not turn it into one.
      return std::isfinite(msg->data_as_clientSetOpacity()->opacity()) || drop_command(msg, "opacity is not a number");
    case sk::MessageData_clientSetParam:
      return std::isfinite(msg->data_as_clientSetParam()->value()) || drop_command(msg, "value is not a number");
    case sk::MessageData_clientSetSize: {
      float size = msg->data_as_clientSetSize()->size();
      // Negative sizes are refused because the run only cuts sizes down to sk_client_max_size and
      // sets no lower bound.
      return (std::isfinite(size) && size >= 0) || drop_command(msg, "size is negative or not a number");
    }
    case sk::MessageData_clientSetTexture:
      return check_texture(client, msg);
    case sk::MessageData_clientSetTool:
      return msg->data_as_clientSetTool()->tool() <= sk_tool_mode_vector || drop_command(msg, "unknown tool kind");
    case sk::MessageData_clientStroke:
      return check_stroke(client, msg);
    case sk::MessageData_clientStrokeMove:
      return check_move(client, msg);
    default:
      return drop_command(msg, "not a participant command");
  }
}

// ---- running ----------------------------------------------------------------

namespace {

void raise(sk_client_s* client, sk_event_t event) {
  sk_client_id_t id = client->id;
  sk_state_dispatch_event(client->state, event, sizeof id, &id);
}

void remove_client(sk_client_s* client) {
  // The stage is marked while the client still has its tiles, and state and id are copied out, so
  // that nothing reads the client once it has been removed.
  sk__client_mark_stage_dirty(client);
  sk_state_s* state = client->state;
  sk_client_id_t id = client->id;
  sk__state_remove_client(state, client);
  sk_state_dispatch_event(state, sk_event_client_removed, sizeof id, &id);
}

void run_info(sk_client_s* client, const sk::Message* msg) {
  auto info = msg->data_as_clientInfo();
  client->user_id = info->userId();
  client->avatar = info->avatar()->str();
  client->name = info->name()->str();
  // Stored before the seeding, which reads it: devices that run this command seed from the same
  // id.
  client->id = msg->clientId();
  sk_rand_seed(client->random, client->id);  // a fresh source, as at creation
  sk_state_dispatch_event(client->state, sk_event_client_info, 0, nullptr);
}

// A parameter the tool lacks changes nothing; a float one is held in its range.
void run_param(sk_client_s* client, const sk::clientSetParam* table) {
  if (sk_tool_param* p = client->tool->find(table->param())) sk__tool_param_set(p, table->value());
  raise(client, sk_event_client_param);
}

// Positions are held within one canvas size around the canvas: a far-away
// point from a peer would otherwise cost every device a walk of that length.
void append_points(sk_client_s* client, const sk::Message* msg) {
  sk_state_s* state = client->state;
  std::vector<sk_point_t> pts;
  // The message's address is the key. On a match the decoded points are swapped out without a
  // copy, otherwise they are decoded again from the message.
  if (state->checked_move == msg) {
    pts.swap(state->checked_points);
  } else {  // a watcher ran another command between the check and the run
    auto blob = msg->data_as_clientStrokeMove()->points();
    sk__points_decompress(state->decompressor, blob->size(), blob->data(), &pts);
  }
  // Cleared even when it did not match, so that a later message at the same address cannot be
  // taken for the checked one.
  state->checked_move = nullptr;
  if (pts.empty()) return;
  sk_stroke_s* stroke = client->stroke;
  // Comes before the empty test: a stroke that held only predictions is empty after this and takes
  // its start time from the new points.
  if (!(pts[0].flags & sk_point_flag_predicted)) sk_stroke_predict_clear(stroke);
  if (stroke->points.empty()) stroke->start_time = pts[0].time;
  const float w = static_cast<float>(state->canvas->width), h = static_cast<float>(state->canvas->height);
  float x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (sk_point_t p : pts) {
    // On a canvas 1000 wide, x is held in [-1000, 2000]. The loop works on copies, and the bounds
    // grow from the clamped position, so the dirty rectangle stays in that range too.
    p.pos_x = std::clamp(p.pos_x, -w, 2 * w);
    p.pos_y = std::clamp(p.pos_y, -h, 2 * h);
    x0 = std::min(x0, p.pos_x);
    x1 = std::max(x1, p.pos_x);
    y0 = std::min(y0, p.pos_y);
    y1 = std::max(y1, p.pos_y);
    // Stored times count from the stroke's start: with a start of 5.0, a point at 5.25 is kept as
    // 0.25. check_move has refused earlier points, so none comes out negative.
    p.time -= stroke->start_time;
    sk_stroke_add_point(stroke, p);
  }
  // At least a pixel each way, so that a single point or a straight line
  // still marks the canvas dirty.
  sk_canvas_add_dirty_rect(state->canvas, x0, y0, std::max(x1 - x0, 1.0f), std::max(y1 - y0, 1.0f));
}

void run_stroke(sk_client_s* client, const sk::clientStroke* table) {
  if (table->cancel())
    sk__client_stroke_cancel(client);
  else
    sk__client_stroke_begin(client);
}

}  // namespace

void sk__client_run(sk_client_s* client, const sk::Message* msg) {
  switch (msg->data_type()) {
    case sk::MessageData_clientRemove:
      return remove_client(client);
    case sk::MessageData_clientInfo:
      return run_info(client, msg);
    case sk::MessageData_clientSetColor: {
      const sk::Color3* c = msg->data_as_clientSetColor()->color();
      // Alpha is fixed at 1; the participant's transparency is kept apart in client->opacity,
      // which is applied to the stage as a whole.
      client->color = {c->r(), c->g(), c->b(), 1.0f};
      return raise(client, sk_event_client_color);
    }
    case sk::MessageData_clientSetLayer:
      sk__client_mark_stage_dirty(client);
      client->layer_id = msg->data_as_clientSetLayer()->layerId();
      return;
    case sk::MessageData_clientSetMirror: {
      auto m = msg->data_as_clientSetMirror();
      // Stored as they come; sk__client_stroke_begin works out the copies, so a stroke in progress
      // keeps those it began with. In modes 1 to 3 a copy lies at mirror_x - x or mirror_y - y, so
      // 100 sends x = 10 to 90 and the axis is at 50. In mode 4 mirror_x is the number of rotated
      // copies, the original included, up to the limit.
      client->mirror_mode = m->mode();
      client->mirror_x = m->x();
      client->mirror_y = m->y();
      return;
    }
    case sk::MessageData_clientSetOpacity:
      // Opacity acts on the whole stage and not on single vertices, so no tile is drawn again, but
      // everywhere the stage holds drawing must be shown anew.
      sk__client_mark_stage_dirty(client);
      client->opacity = std::clamp(msg->data_as_clientSetOpacity()->opacity(), 0.0f, 1.0f);
      return raise(client, sk_event_client_opacity);
    case sk::MessageData_clientSetParam:
      return run_param(client, msg->data_as_clientSetParam());
    case sk::MessageData_clientSetSize:
      client->size = std::min(msg->data_as_clientSetSize()->size(), sk_client_max_size);
      return raise(client, sk_event_client_size);
    case sk::MessageData_clientSetTexture: {
      auto table = msg->data_as_clientSetTexture();
      if (auto gen = table->texture_as_textureGen()) sk__client_set_tex(client, table->param(), gen);
      return raise(client, sk_event_client_texture);
    }
    case sk::MessageData_clientSetTool:
      sk__client_set_tool_mode(client, msg->data_as_clientSetTool()->tool());
      return raise(client, sk_event_client_tool);
    case sk::MessageData_clientStroke:
      run_stroke(client, msg->data_as_clientStroke());
      return raise(client, sk_event_client_stroke);
    case sk::MessageData_clientStrokeMove:
      append_points(client, msg);
      return raise(client, sk_event_client_stroke);
    default:
      // Reached only by a type that sk__client_check refuses.
      IM_ASSERT(0);
  }
}

// Also the last step of sk__client_stroke_cancel, and so of a stroke's normal end. It can run
// again at once: null tiles are skipped.
void sk__client_release_stage(sk_client_s* client) {
  IM_ASSERT(client && client->state);
  // Goes before the loop, because it finds what to mark from the stage tiles that the loop sets to
  // null.
  sk__client_mark_stage_dirty(client);
  for (auto* tiles : {&client->stage_tiles, &client->stage_progress.settled_tiles})
    for (size_t j = 0; j < tiles->size(); ++j) {
      sk_tile_s*& tile = (*tiles)[j];
      if (tile) sk__client_pool_tile(client, j, tile);
      tile = nullptr;
    }
  client->stage_progress.settled = 0;
  client->stage_progress.live = sk_bounds{};
  // Reset only after the loop: sk__client_pool_tile works out from these bounds which part of a
  // tile may hold old pixels, and the pool is told that part.
  client->stage_progress.drawn = sk_bounds{};
  client->stage_progress.shown_to = 0;
  client->stage_progress.shown.clear();
}
