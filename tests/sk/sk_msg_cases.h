#pragma once
// One case per member of sk::MessageData: how to build it with every field
// set, how to read every field back, and what a schema-driven decoder (flatc)
// must print for its table. Values are exactly representable as floats.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sk/sk_msg.h"

namespace sk_test {

using Fbb = flatbuffers::FlatBufferBuilder;

struct MsgCase {
  sk::MessageData type;
  std::function<flatbuffers::Offset<void>(Fbb&)> build;
  std::function<void(const sk::Message*)> check;
  nlohmann::json json;  // the member table as flatc prints it
};

inline std::vector<uint8_t> bytes_of(const flatbuffers::Vector<uint8_t>* v) {
  return v ? std::vector<uint8_t>(v->begin(), v->end()) : std::vector<uint8_t>{};
}

inline const std::vector<MsgCase>& msg_cases() {
  using J = nlohmann::json;
  static const std::vector<MsgCase> cases = {
      {sk::MessageData_welcome,
       [](Fbb& b) { return sk::Createwelcome(b, 5, 1536, 2048, 300).Union(); },
       [](const sk::Message* m) {
         auto t = m->data_as_welcome();
         ASSERT_TRUE(t);
         EXPECT_EQ(t->clientId(), 5);
         EXPECT_EQ(t->width(), 1536);
         EXPECT_EQ(t->height(), 2048);
         EXPECT_EQ(t->commandCount(), 300u);
       },
       J{{"clientId", 5}, {"width", 1536}, {"height", 2048}, {"commandCount", 300}}},
      {sk::MessageData_history,
       [](Fbb& b) {
         std::vector<uint8_t> bytes = {4, 0, 0, 0, 1, 2, 3, 4}, states = {2};
         return sk::CreatehistoryDirect(b, &bytes, &states, true).Union();
       },
       [](const sk::Message* m) {
         auto t = m->data_as_history();
         ASSERT_TRUE(t);
         EXPECT_EQ(bytes_of(t->bytes()), (std::vector<uint8_t>{4, 0, 0, 0, 1, 2, 3, 4}));
         EXPECT_EQ(bytes_of(t->states()), (std::vector<uint8_t>{2}));
         EXPECT_TRUE(t->last());
       },
       J{{"bytes", {4, 0, 0, 0, 1, 2, 3, 4}}, {"states", {2}}, {"last", true}}},
      {sk::MessageData_chat, [](Fbb& b) { return sk::CreatechatDirect(b, "hello there").Union(); },
       [](const sk::Message* m) {
         ASSERT_TRUE(m->data_as_chat());
         EXPECT_STREQ(m->data_as_chat()->text()->c_str(), "hello there");
       },
       J{{"text", "hello there"}}},
      {sk::MessageData_serverAck, [](Fbb& b) { return sk::CreateserverAck(b, 65535, 12.5, 77).Union(); },
       [](const sk::Message* m) {
         auto t = m->data_as_serverAck();
         ASSERT_TRUE(t);
         EXPECT_EQ(t->seq(), 65535);
         EXPECT_EQ(t->time(), 12.5);
         EXPECT_EQ(t->idx(), 77u);
       },
       J{{"seq", 65535}, {"time", 12.5}, {"idx", 77}}},
      {sk::MessageData_canvasLayerAdd, [](Fbb& b) { return sk::CreatecanvasLayerAdd(b, 2, -9).Union(); },
       [](const sk::Message* m) {
         auto t = m->data_as_canvasLayerAdd();
         ASSERT_TRUE(t);
         EXPECT_EQ(t->index(), 2);
         EXPECT_EQ(t->layerId(), -9);
       },
       J{{"index", 2}, {"layerId", -9}}},
      {sk::MessageData_canvasLayerDelete, [](Fbb& b) { return sk::CreatecanvasLayerDelete(b, 41).Union(); },
       [](const sk::Message* m) {
         ASSERT_TRUE(m->data_as_canvasLayerDelete());
         EXPECT_EQ(m->data_as_canvasLayerDelete()->layerId(), 41);
       },
       J{{"layerId", 41}}},
      {sk::MessageData_canvasLayerDuplicate,
       [](Fbb& b) { return sk::CreatecanvasLayerDuplicate(b, 3, 4).Union(); },
       [](const sk::Message* m) {
         auto t = m->data_as_canvasLayerDuplicate();
         ASSERT_TRUE(t);
         EXPECT_EQ(t->layerId(), 3);
         EXPECT_EQ(t->newLayerId(), 4);
       },
       J{{"layerId", 3}, {"newLayerId", 4}}},
      {sk::MessageData_canvasLayerFill,
       [](Fbb& b) {
         sk::Color4 c(0.25f, 0.5f, 0.75f, 1.0f);
         return sk::CreatecanvasLayerFill(b, 6, &c).Union();
       },
       [](const sk::Message* m) {
         auto t = m->data_as_canvasLayerFill();
         ASSERT_TRUE(t && t->color());
         EXPECT_EQ(t->layerId(), 6);
         EXPECT_EQ(t->color()->r(), 0.25f);
         EXPECT_EQ(t->color()->g(), 0.5f);
         EXPECT_EQ(t->color()->b(), 0.75f);
         EXPECT_EQ(t->color()->a(), 1.0f);
       },
       J{{"layerId", 6}, {"color", {{"r", 0.25}, {"g", 0.5}, {"b", 0.75}, {"a", 1.0}}}}},
      {sk::MessageData_canvasLayerMerge, [](Fbb& b) { return sk::CreatecanvasLayerMerge(b, 1, 2).Union(); },
       [](const sk::Message* m) {
         auto t = m->data_as_canvasLayerMerge();
         ASSERT_TRUE(t);
         EXPECT_EQ(t->layerId(), 1);
         EXPECT_EQ(t->intoLayerId(), 2);
       },
       J{{"layerId", 1}, {"intoLayerId", 2}}},
      {sk::MessageData_canvasLayerReorder,
       [](Fbb& b) { return sk::CreatecanvasLayerReorder(b, 8, 3).Union(); },
       [](const sk::Message* m) {
         auto t = m->data_as_canvasLayerReorder();
         ASSERT_TRUE(t);
         EXPECT_EQ(t->layerId(), 8);
         EXPECT_EQ(t->index(), 3);
       },
       J{{"layerId", 8}, {"index", 3}}},
      {sk::MessageData_canvasLayerSetAlpha,
       [](Fbb& b) { return sk::CreatecanvasLayerSetAlpha(b, 7, 0.5f).Union(); },
       [](const sk::Message* m) {
         auto t = m->data_as_canvasLayerSetAlpha();
         ASSERT_TRUE(t);
         EXPECT_EQ(t->layerId(), 7);
         EXPECT_EQ(t->alpha(), 0.5f);
       },
       J{{"layerId", 7}, {"alpha", 0.5}}},
      {sk::MessageData_canvasLayerSetBlend,
       [](Fbb& b) { return sk::CreatecanvasLayerSetBlend(b, 7, 13).Union(); },
       [](const sk::Message* m) {
         auto t = m->data_as_canvasLayerSetBlend();
         ASSERT_TRUE(t);
         EXPECT_EQ(t->layerId(), 7);
         EXPECT_EQ(t->blend(), 13);
       },
       J{{"layerId", 7}, {"blend", 13}}},
      {sk::MessageData_canvasLayerSetName,
       [](Fbb& b) { return sk::CreatecanvasLayerSetNameDirect(b, 7, "Ink").Union(); },
       [](const sk::Message* m) {
         auto t = m->data_as_canvasLayerSetName();
         ASSERT_TRUE(t && t->name());
         EXPECT_EQ(t->layerId(), 7);
         EXPECT_STREQ(t->name()->c_str(), "Ink");
       },
       J{{"layerId", 7}, {"name", "Ink"}}},
      {sk::MessageData_canvasLayerSetVisible,
       [](Fbb& b) { return sk::CreatecanvasLayerSetVisible(b, 7, false).Union(); },
       [](const sk::Message* m) {
         auto t = m->data_as_canvasLayerSetVisible();
         ASSERT_TRUE(t);
         EXPECT_EQ(t->layerId(), 7);
         EXPECT_FALSE(t->visible());
       },
       J{{"layerId", 7}, {"visible", false}}},
      {sk::MessageData_canvasLayerXform,
       [](Fbb& b) {
         float values[16];
         for (int i = 0; i < 16; ++i) values[i] = static_cast<float>(i) * 0.5f;
         sk::Matrix4 mat(flatbuffers::span<const float, 16>(values, 16));
         return sk::CreatecanvasLayerXform(b, 9, &mat, 2).Union();
       },
       [](const sk::Message* m) {
         auto t = m->data_as_canvasLayerXform();
         ASSERT_TRUE(t && t->matrix());
         EXPECT_EQ(t->layerId(), 9);
         for (int i = 0; i < 16; ++i) EXPECT_EQ(t->matrix()->m()->Get(i), static_cast<float>(i) * 0.5f);
         EXPECT_EQ(t->mode(), 2);
       },
       J{{"layerId", 9},
         {"matrix", {{"m", {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.5, 6.0, 6.5, 7.0, 7.5}}}},
         {"mode", 2}}},
      {sk::MessageData_canvasResize,
       [](Fbb& b) {
         const float values[4] = {1, 2, 3, 4};
         sk::Rect4 r(flatbuffers::span<const float, 4>(values, 4));
         return sk::CreatecanvasResize(b, 800, 600, 4, &r).Union();
       },
       [](const sk::Message* m) {
         auto t = m->data_as_canvasResize();
         ASSERT_TRUE(t && t->rect());
         EXPECT_EQ(t->width(), 800);
         EXPECT_EQ(t->height(), 600);
         EXPECT_EQ(t->anchor(), 4);
         for (int i = 0; i < 4; ++i) EXPECT_EQ(t->rect()->v()->Get(i), static_cast<float>(i + 1));
       },
       J{{"width", 800}, {"height", 600}, {"anchor", 4}, {"rect", {{"v", {1.0, 2.0, 3.0, 4.0}}}}}},
      {sk::MessageData_canvasRedo,
       [](Fbb& b) { return sk::CreatecanvasRedo(b, 3, 0x0000000700030002ull).Union(); },
       [](const sk::Message* m) {
         auto t = m->data_as_canvasRedo();
         ASSERT_TRUE(t);
         EXPECT_EQ(t->clientId(), 3);
         EXPECT_EQ(t->undoId(), 0x0000000700030002ull);
       },
       J{{"clientId", 3}, {"undoId", 0x0000000700030002ull}}},
      {sk::MessageData_canvasStroke, [](Fbb& b) { return sk::CreatecanvasStroke(b).Union(); },
       [](const sk::Message* m) { EXPECT_TRUE(m->data_as_canvasStroke()); }, J::object()},
      {sk::MessageData_canvasUndo,
       [](Fbb& b) { return sk::CreatecanvasUndo(b, 4, 0xffffffff00040001ull).Union(); },
       [](const sk::Message* m) {
         auto t = m->data_as_canvasUndo();
         ASSERT_TRUE(t);
         EXPECT_EQ(t->clientId(), 4);
         EXPECT_EQ(t->undoId(), 0xffffffff00040001ull);
       },
       J{{"clientId", 4}, {"undoId", 0xffffffff00040001ull}}},
      {sk::MessageData_clientAdd, [](Fbb& b) { return sk::CreateclientAdd(b).Union(); },
       [](const sk::Message* m) { EXPECT_TRUE(m->data_as_clientAdd()); }, J::object()},
      {sk::MessageData_clientRemove, [](Fbb& b) { return sk::CreateclientRemove(b).Union(); },
       [](const sk::Message* m) { EXPECT_TRUE(m->data_as_clientRemove()); }, J::object()},
      {sk::MessageData_clientInfo,
       [](Fbb& b) { return sk::CreateclientInfoDirect(b, "av/12.png", "Mira", 9000000000ull).Union(); },
       [](const sk::Message* m) {
         auto t = m->data_as_clientInfo();
         ASSERT_TRUE(t && t->avatar() && t->name());
         EXPECT_STREQ(t->avatar()->c_str(), "av/12.png");
         EXPECT_STREQ(t->name()->c_str(), "Mira");
         EXPECT_EQ(t->userId(), 9000000000ull);
       },
       J{{"avatar", "av/12.png"}, {"name", "Mira"}, {"userId", 9000000000ull}}},
      {sk::MessageData_clientSetColor,
       [](Fbb& b) {
         sk::Color3 c(1.0f, 0.5f, 0.125f);
         return sk::CreateclientSetColor(b, &c).Union();
       },
       [](const sk::Message* m) {
         auto t = m->data_as_clientSetColor();
         ASSERT_TRUE(t && t->color());
         EXPECT_EQ(t->color()->r(), 1.0f);
         EXPECT_EQ(t->color()->g(), 0.5f);
         EXPECT_EQ(t->color()->b(), 0.125f);
       },
       J{{"color", {{"r", 1.0}, {"g", 0.5}, {"b", 0.125}}}}},
      {sk::MessageData_clientSetLayer, [](Fbb& b) { return sk::CreateclientSetLayer(b, 12).Union(); },
       [](const sk::Message* m) {
         ASSERT_TRUE(m->data_as_clientSetLayer());
         EXPECT_EQ(m->data_as_clientSetLayer()->layerId(), 12);
       },
       J{{"layerId", 12}}},
      {sk::MessageData_clientSetMirror,
       [](Fbb& b) { return sk::CreateclientSetMirror(b, 3, 768.0f, 1024.5f).Union(); },
       [](const sk::Message* m) {
         auto t = m->data_as_clientSetMirror();
         ASSERT_TRUE(t);
         EXPECT_EQ(t->mode(), 3);
         EXPECT_EQ(t->x(), 768.0f);
         EXPECT_EQ(t->y(), 1024.5f);
       },
       J{{"mode", 3}, {"x", 768.0}, {"y", 1024.5}}},
      {sk::MessageData_clientSetOpacity, [](Fbb& b) { return sk::CreateclientSetOpacity(b, 0.25f).Union(); },
       [](const sk::Message* m) {
         ASSERT_TRUE(m->data_as_clientSetOpacity());
         EXPECT_EQ(m->data_as_clientSetOpacity()->opacity(), 0.25f);
       },
       J{{"opacity", 0.25}}},
      {sk::MessageData_clientSetParam,
       [](Fbb& b) { return sk::CreateclientSetParam(b, 0x666c6f77u, 0.75f).Union(); },
       [](const sk::Message* m) {
         auto t = m->data_as_clientSetParam();
         ASSERT_TRUE(t);
         EXPECT_EQ(t->param(), 0x666c6f77u);
         EXPECT_EQ(t->value(), 0.75f);
       },
       J{{"param", 0x666c6f77u}, {"value", 0.75}}},
      {sk::MessageData_clientSetSize, [](Fbb& b) { return sk::CreateclientSetSize(b, 42.5f).Union(); },
       [](const sk::Message* m) {
         ASSERT_TRUE(m->data_as_clientSetSize());
         EXPECT_EQ(m->data_as_clientSetSize()->size(), 42.5f);
       },
       J{{"size", 42.5}}},
      {sk::MessageData_clientSetTexture,
       [](Fbb& b) {
         auto shape = sk::Createpolygon(b, 0.5f, 0.25f, 0.75f, 6.0f);
         auto gen = sk::CreatetextureGen(b, sk::Shape_polygon, shape.Union());
         return sk::CreateclientSetTexture(b, 0x6e696220u, sk::Texture_textureGen, gen.Union()).Union();
       },
       [](const sk::Message* m) {
         auto t = m->data_as_clientSetTexture();
         ASSERT_TRUE(t);
         EXPECT_EQ(t->param(), 0x6e696220u);
         auto gen = t->texture_as_textureGen();
         ASSERT_TRUE(gen);
         auto p = gen->shape_as_polygon();
         ASSERT_TRUE(p);
         EXPECT_EQ(p->aspect(), 0.5f);
         EXPECT_EQ(p->edge0(), 0.25f);
         EXPECT_EQ(p->edge1(), 0.75f);
         EXPECT_EQ(p->sides(), 6.0f);
       },
       J{{"param", 0x6e696220u},
         {"texture_type", "textureGen"},
         {"texture",
          {{"shape_type", "polygon"},
           {"shape", {{"aspect", 0.5}, {"edge0", 0.25}, {"edge1", 0.75}, {"sides", 6.0}}}}}}},
      {sk::MessageData_clientSetTool, [](Fbb& b) { return sk::CreateclientSetTool(b, 2).Union(); },
       [](const sk::Message* m) {
         ASSERT_TRUE(m->data_as_clientSetTool());
         EXPECT_EQ(m->data_as_clientSetTool()->tool(), 2);
       },
       J{{"tool", 2}}},
      {sk::MessageData_clientStroke, [](Fbb& b) { return sk::CreateclientStroke(b, true).Union(); },
       [](const sk::Message* m) {
         ASSERT_TRUE(m->data_as_clientStroke());
         EXPECT_TRUE(m->data_as_clientStroke()->cancel());
       },
       J{{"cancel", true}}},
      {sk::MessageData_clientStrokeMove,
       [](Fbb& b) {
         std::vector<uint8_t> pts = {0, 1, 0, 168, 0, 0, 0, 68, 1, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};
         return sk::CreateclientStrokeMoveDirect(b, &pts).Union();
       },
       [](const sk::Message* m) {
         auto t = m->data_as_clientStrokeMove();
         ASSERT_TRUE(t);
         EXPECT_EQ(bytes_of(t->points()),
                   (std::vector<uint8_t>{0, 1, 0, 168, 0, 0, 0, 68, 1, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}));
       },
       J{{"points", {0, 1, 0, 168, 0, 0, 0, 68, 1, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}}}},
  };
  return cases;
}

// Builds the case's member into a finished message with fixed root fields.
inline std::vector<uint8_t> build_case(const MsgCase& c) {
  Fbb b(1024);
  auto data = c.build(b);
  sk__msg_finish(b, 7, c.type, data, 1.5, 0x0000000200070001ull);
  return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

}  // namespace sk_test
