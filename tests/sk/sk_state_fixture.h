#pragma once
// A state whose canvas records what reaches it, and builders of the command
// messages other devices send.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sk/sk_canvas.h"
#include "sk/sk_client.h"
#include "sk/sk_history.h"
#include "sk/sk_points.h"
#include "sk/sk_state.h"
#include "sk/sk_rand.h"
#include "sk/sk_stroke.h"
#include "sk/sk_tool.h"

namespace sk_test {

// Stands in for the tiled canvas: records commands and layer operations.
struct RecordingCanvas : sk_canvas_s {
  using sk_canvas_s::sk_canvas_s;
  std::vector<int> runs;  // member types, in order
  int resets = 0;
  int layers = 0;
  int composites = 0;

  void run(const sk::Message* msg) override {
    runs.push_back(msg->data_type());
    sk_canvas_s::run(msg);
  }
  void release_layers() override {
    layers = 0;
    ++resets;
  }
  void add_layer(uint16_t, int32_t) override { ++layers; }
  void update_composite() override {
    ++composites;
    sk_canvas_s::update_composite();
  }
  sk_canvas_s* clone(sk_state_s* owner) const override {
    auto* copy = new RecordingCanvas(owner, width, height);
    copy->layers = layers;
    return copy;
  }
};

inline sk_canvas_s* make_recording_canvas(sk_state_s* s, uint32_t w, uint32_t h) {
  return new RecordingCanvas(s, w, h);
}

using Bytes = std::vector<uint8_t>;
using TableFn = std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&)>;

inline Bytes message(sk::MessageData type, sk_client_id_t client, const TableFn& table, double time = 0,
                     uint64_t undo_id = 0) {
  flatbuffers::FlatBufferBuilder b;
  auto data = table ? table(b) : flatbuffers::Offset<void>();
  sk__msg_finish(b, client, type, data, time, undo_id);
  return Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

inline sk_point_t pt(float x, float y, double t, uint32_t flags = 0) {
  sk_point_t p;
  sk_point_init(&p);
  p.pos_x = x;
  p.pos_y = y;
  p.time = t;
  p.flags = flags;
  return p;
}

inline Bytes points_blob(const std::vector<sk_point_t>& pts) {
  Bytes blob;
  sk__points_compress(nullptr, static_cast<uint32_t>(pts.size()), pts.data(), &blob);
  return blob;
}

// Messages a remote participant sends.
inline Bytes client_add(sk_client_id_t id) {
  return message(sk::MessageData_clientAdd, id, [](auto& b) { return sk::CreateclientAdd(b).Union(); });
}
inline Bytes stroke_begin(sk_client_id_t id, bool cancel = false) {
  return message(sk::MessageData_clientStroke, id,
                 [cancel](auto& b) { return sk::CreateclientStroke(b, cancel).Union(); });
}
inline Bytes stroke_move(sk_client_id_t id, const std::vector<sk_point_t>& pts) {
  Bytes blob = points_blob(pts);
  return message(sk::MessageData_clientStrokeMove, id,
                 [&](auto& b) { return sk::CreateclientStrokeMoveDirect(b, &blob).Union(); });
}
inline Bytes stroke_end(sk_client_id_t id, uint64_t undo_id, double time = 1.0) {
  return message(sk::MessageData_canvasStroke, id, [](auto& b) { return sk::CreatecanvasStroke(b).Union(); }, time,
                 undo_id);
}
inline Bytes set_alpha(sk_client_id_t id, int32_t layer, float alpha, uint64_t undo_id, double time = 1.0) {
  return message(sk::MessageData_canvasLayerSetAlpha, id,
                 [=](auto& b) { return sk::CreatecanvasLayerSetAlpha(b, layer, alpha).Union(); }, time, undo_id);
}
inline Bytes undo(sk_client_id_t id, uint64_t undo_id, bool redo = false) {
  if (redo)
    return message(sk::MessageData_canvasRedo, id, [=](auto& b) { return sk::CreatecanvasRedo(b, id, undo_id).Union(); });
  return message(sk::MessageData_canvasUndo, id, [=](auto& b) { return sk::CreatecanvasUndo(b, id, undo_id).Union(); });
}

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sk_canvas_set_factory(make_recording_canvas);
    s = sk_state_create(1536, 2048);
    sk_canvas_set_factory(nullptr);
  }
  void TearDown() override { sk_state_destroy(s); }

  RecordingCanvas* canvas() { return static_cast<RecordingCanvas*>(s->canvas); }
  sk_history_s* history() { return s->history; }

  int64_t remote(const Bytes& m) { return sk_state_command_run(s, static_cast<uint32_t>(m.size()), m.data(), sk_origin_remote); }

  // Runs a command the way a local builder does.
  void local(sk::MessageData type, const TableFn& table) {
    s->builder.Clear();
    sk__state_run(s, type, table(s->builder));
  }

  const sk::Message* entry(uint32_t index) {
    const uint8_t* bytes = nullptr;
    sk_history_get_item(history(), index, nullptr, &bytes, nullptr);
    return sk::GetMessage(bytes);
  }
  uint32_t entry_state(uint32_t index) {
    uint32_t state = 0;
    sk_history_get_item(history(), index, nullptr, nullptr, &state);
    return state;
  }
  std::vector<int> types() {
    std::vector<int> out;
    for (uint32_t i = 0; i < sk_history_get_count(history()); ++i) out.push_back(entry(i)->data_type());
    return out;
  }

  sk_state_s* s = nullptr;
};

// Everything that must agree between devices: every entry's bytes and undo
// state, and every participant with its tool and random source.
inline std::string fingerprint(sk_state_s* s) {
  std::string out;
  sk_history_s* h = s->history;
  for (uint32_t i = 0; i < sk_history_get_count(h); ++i) {
    uint32_t len = 0, state = 0;
    const uint8_t* bytes = nullptr;
    sk_history_get_item(h, i, &len, &bytes, &state);
    out += std::to_string(state) + ":" + std::string(reinterpret_cast<const char*>(bytes), len) + "|";
  }
  auto bits = [&out](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
  for (sk_client_s* c : s->clients) {
    out += "c" + std::to_string(c->id) + c->name + std::to_string(c->size) + std::to_string(c->opacity) +
           std::to_string(c->tool_mode) + (c->stroke ? "S" + std::to_string(c->stroke->points.size()) : "-");
    if (c->stroke) bits(c->stroke->points.data(), c->stroke->points.size() * sizeof(sk_point_t));  // bit for bit
    // The tool's parameters and the random source's position.
    for (const sk_tool_param& p : c->tool->params) {
      bits(&p.code, 4);
      bits(&p.value, 4);
      bits(&p.gen, sizeof p.gen);
    }
    bits(c->random, sizeof *c->random);
  }
  return out;
}

}  // namespace sk_test
