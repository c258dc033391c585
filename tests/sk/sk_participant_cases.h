#pragma once
// Participant commands as a peer may send them, including every value that
// must not stop a device: NaN, infinities, huge sizes, densities and side
// counts, codes the tool lacks and generators without a shape.
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "sk/sk_tool.h"
#include "tests/sk/sk_state_fixture.h"

namespace sk_test {

inline Bytes set_param(sk_client_id_t id, uint32_t code, float value) {
  return message(sk::MessageData_clientSetParam, id,
                 [=](auto& b) { return sk::CreateclientSetParam(b, code, value).Union(); });
}
inline Bytes set_size(sk_client_id_t id, float size) {
  return message(sk::MessageData_clientSetSize, id, [=](auto& b) { return sk::CreateclientSetSize(b, size).Union(); });
}
inline Bytes set_tool(sk_client_id_t id, uint8_t tool) {
  return message(sk::MessageData_clientSetTool, id, [=](auto& b) { return sk::CreateclientSetTool(b, tool).Union(); });
}
inline Bytes client_info(sk_client_id_t id, const char* name) {
  return message(sk::MessageData_clientInfo, id,
                 [=](auto& b) { return sk::CreateclientInfoDirect(b, "", name, 5).Union(); });
}
// A generator of that shape for the texture parameter `code`; `shape` builds
// the shape table (null: a generator without a shape).
using ShapeFn = std::function<std::pair<sk::Shape, flatbuffers::Offset<void>>(flatbuffers::FlatBufferBuilder&)>;
inline Bytes set_texture(sk_client_id_t id, uint32_t code, const ShapeFn& shape) {
  return message(sk::MessageData_clientSetTexture, id, [&](auto& b) {
    auto made = shape ? shape(b) : std::make_pair(sk::Shape_NONE, flatbuffers::Offset<void>());
    auto gen = sk::CreatetextureGen(b, made.first, made.second);
    return sk::CreateclientSetTexture(b, code, sk::Texture_textureGen, gen.Union()).Union();
  });
}
inline ShapeFn dots(float density) {
  return [=](auto& b) { return std::make_pair(sk::Shape_dots, sk::Createdots(b, density).Union()); };
}
inline ShapeFn polygon(float aspect, float e0, float e1, float sides) {
  return [=](auto& b) {
    return std::make_pair(sk::Shape_polygon, sk::Createpolygon(b, aspect, e0, e1, sides).Union());
  };
}
inline ShapeFn round_shape(float aspect, float hardness) {
  return [=](auto& b) { return std::make_pair(sk::Shape_round, sk::Createround(b, aspect, hardness).Union()); };
}
inline ShapeFn rect_shape(float aspect, float hardness) {
  return [=](auto& b) { return std::make_pair(sk::Shape_rect, sk::Createrect(b, aspect, hardness).Union()); };
}

// Every hostile participant command of participant `id`, with a name.
inline std::vector<std::pair<const char*, Bytes>> hostile_participant_commands(sk_client_id_t id) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const uint32_t nib = sk_code("nib "), angle = sk_code("angl"), spacing = sk_code("spac");
  return {
      {"size NaN", set_size(id, nan)},
      {"size infinite", set_size(id, inf)},
      {"size huge", set_size(id, 1e30f)},
      {"size negative", set_size(id, -4)},
      {"angle NaN", set_param(id, angle, nan)},
      {"angle minus infinity", set_param(id, angle, -inf)},
      {"angle huge", set_param(id, angle, 1e30f)},
      {"spacing negative", set_param(id, spacing, -1e30f)},
      {"taper out huge", set_param(id, sk_code("taou"), 1e9f)},
      {"pressure size below the slider", set_param(id, sk_code("psiz"), -7)},
      {"unknown parameter", set_param(id, 0xFFFFFFFFu, 3)},
      {"texture without shape", set_texture(id, nib, nullptr)},
      {"texture whose shape tag has no table", set_texture(id, nib, [](auto&) {
         return std::make_pair(sk::Shape_polygon, flatbuffers::Offset<void>());
       })},
      {"texture of an unknown code", set_texture(id, sk_code("zzzz"), round_shape(1, 1))},
      {"texture on a float parameter", set_texture(id, angle, round_shape(1, 1))},
      {"dots NaN", set_texture(id, nib, dots(nan))},
      {"dots huge density", set_texture(id, nib, dots(1e30f))},
      {"polygon infinite sides", set_texture(id, nib, polygon(1, 0.2f, 0.2f, inf))},
      {"polygon huge sides", set_texture(id, nib, polygon(1, 0.2f, 0.2f, 1e30f))},
      {"polygon negative sides", set_texture(id, nib, polygon(1, 0.2f, 0.2f, -1e30f))},
      {"polygon zero aspect", set_texture(id, nib, polygon(0, 0.5f, 0.5f, 6))},
      {"polygon edges at the pole", set_texture(id, nib, polygon(1, -0.958f, 0, 4))},
      {"round zero aspect full hardness", set_texture(id, nib, round_shape(0, 1))},
      {"round NaN hardness", set_texture(id, nib, round_shape(1, nan))},
      {"rect infinite aspect", set_texture(id, nib, rect_shape(inf, 0.5f))},
      {"rect zero height", set_texture(id, nib, rect_shape(0, 2))},
      {"tool unknown", set_tool(id, 9)},
      {"tool pixel, then huge shape", set_tool(id, 1)},
      {"pixel shape huge", set_param(id, sk_code("shap"), 1e30f)},
      {"pixel inset NaN", set_param(id, sk_code("inst"), nan)},
      {"tool vector", set_tool(id, 2)},
      {"vector simplify huge", set_param(id, sk_code("simp"), 1e30f)},
      {"nib on the vector tool", set_texture(id, nib, round_shape(1, 1))},
      {"tool brush again", set_tool(id, 0)},
      {"far points", stroke_begin(id)},
      {"far points, the move", stroke_move(id, {pt(-1e9f, 3e9f, 1), pt(1e9f, -1e9f, 1.1)})},
      {"far points, the end", stroke_end(id, uint64_t{id} << 16 | 1)},
  };
}

}  // namespace sk_test
