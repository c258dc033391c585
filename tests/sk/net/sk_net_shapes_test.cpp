// A joining device's check of history commands by their layout answers as
// the whole check (verification and the history's kinds) does: for commands
// of every kind, and for every one-byte change and length change of each,
// once the checker has seen the good ones (and whatever passed since).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "sk/sk_history.h"
#include "sk/sk_msg.h"
#include "sk/sk_net_shapes.h"

namespace sk_net_shapes_test {

using message_bytes = std::vector<uint8_t>;  // new[]'s alignment: 8 at least
using table_fn = std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&)>;

message_bytes finished(sk::MessageData type, const table_fn& table, sk_client_id_t client, uint64_t undo_id,
                       double time) {
  flatbuffers::FlatBufferBuilder b;
  flatbuffers::Offset<void> t = table(b);
  sk__msg_finish(b, client, type, t, time, undo_id);
  return message_bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

// Commands of each kind, with values and without (defaults leave fields
// out, which changes the layout), and kinds only the whole check takes.
// Without a time, a command without an undo id has no 8-byte field: its
// length may end inside a word.
std::vector<message_bytes> commands(double time = 12.5) {
  using namespace sk;
  const Color4 c4(0.1f, 0.2f, 0.3f, 1);
  const Color3 c3(0.4f, 0.5f, 0.6f);
  const float v[4] = {1, 2, 3, 4};
  const Rect4 r4(flatbuffers::span<const float, 4>(v, 4));
  const Matrix4 m4;
  const std::vector<uint8_t> points(24, 7);
  std::vector<std::pair<MessageData, table_fn>> tables = {
      {MessageData_canvasLayerSetAlpha, [](auto& b) { return CreatecanvasLayerSetAlpha(b, 0, 0.25f).Union(); }},
      {MessageData_canvasLayerSetAlpha, [](auto& b) { return CreatecanvasLayerSetAlpha(b, 3, 1.0f).Union(); }},
      {MessageData_canvasLayerSetBlend, [](auto& b) { return CreatecanvasLayerSetBlend(b, 0, 0).Union(); }},
      {MessageData_canvasLayerSetBlend, [](auto& b) { return CreatecanvasLayerSetBlend(b, 2, 9).Union(); }},
      {MessageData_canvasLayerFill, [&](auto& b) { return CreatecanvasLayerFill(b, 1, &c4).Union(); }},
      {MessageData_canvasLayerAdd, [](auto& b) { return CreatecanvasLayerAdd(b, 1, 4).Union(); }},
      {MessageData_canvasLayerDelete, [](auto& b) { return CreatecanvasLayerDelete(b, 4).Union(); }},
      {MessageData_canvasLayerDuplicate, [](auto& b) { return CreatecanvasLayerDuplicate(b, 4, 5).Union(); }},
      {MessageData_canvasLayerMerge, [](auto& b) { return CreatecanvasLayerMerge(b, 5, 4).Union(); }},
      {MessageData_canvasLayerReorder, [](auto& b) { return CreatecanvasLayerReorder(b, 4, 0).Union(); }},
      {MessageData_canvasLayerSetVisible, [](auto& b) { return CreatecanvasLayerSetVisible(b, 4, false).Union(); }},
      {MessageData_canvasLayerXform, [&](auto& b) { return CreatecanvasLayerXform(b, 4, &m4, 1).Union(); }},
      {MessageData_canvasResize, [&](auto& b) { return CreatecanvasResize(b, 64, 32, 2, &r4).Union(); }},
      {MessageData_canvasUndo, [](auto& b) { return CreatecanvasUndo(b, 2, 0x100020003ull).Union(); }},
      {MessageData_canvasRedo, [](auto& b) { return CreatecanvasRedo(b, 2, 0x100020003ull).Union(); }},
      {MessageData_canvasStroke, [](auto& b) { return CreatecanvasStroke(b).Union(); }},
      {MessageData_clientAdd, [](auto& b) { return CreateclientAdd(b).Union(); }},
      {MessageData_clientRemove, [](auto& b) { return CreateclientRemove(b).Union(); }},
      {MessageData_clientSetColor, [&](auto& b) { return CreateclientSetColor(b, &c3).Union(); }},
      {MessageData_clientSetLayer, [](auto& b) { return CreateclientSetLayer(b, 4).Union(); }},
      {MessageData_clientSetMirror, [](auto& b) { return CreateclientSetMirror(b, 1, 0.5f, 0.25f).Union(); }},
      {MessageData_clientSetOpacity, [](auto& b) { return CreateclientSetOpacity(b, 0.5f).Union(); }},
      {MessageData_clientSetParam, [](auto& b) { return CreateclientSetParam(b, 3, 0.5f).Union(); }},
      {MessageData_clientSetSize, [](auto& b) { return CreateclientSetSize(b, 12).Union(); }},
      {MessageData_clientSetTool, [](auto& b) { return CreateclientSetTool(b, 2).Union(); }},
      {MessageData_clientStroke, [](auto& b) { return CreateclientStroke(b, true).Union(); }},
      // Checked whole: strings, vectors and tables a history holds, and
      // kinds it does not hold.
      {MessageData_chat, [](auto& b) { return CreatechatDirect(b, "hi").Union(); }},
      {MessageData_canvasLayerSetName, [](auto& b) { return CreatecanvasLayerSetNameDirect(b, 4, "ink").Union(); }},
      {MessageData_clientStrokeMove, [&](auto& b) { return CreateclientStrokeMoveDirect(b, &points).Union(); }},
      {MessageData_serverAck, [](auto& b) { return CreateserverAck(b, 3, 1.5, 7).Union(); }},
      {MessageData_welcome, [](auto& b) { return Createwelcome(b, 2, 64, 64, 9).Union(); }},
  };
  std::vector<message_bytes> out;
  for (const auto& [type, table] : tables) {
    out.push_back(finished(type, table, 2, 0x100020001ull, time));
    out.push_back(finished(type, table, 0, 0, time));  // no participant, no undo id: fields left out
  }
  return out;
}

bool whole(const message_bytes& m) {
  return sk__msg_verify(m.data(), m.size()) && sk__history_may_hold(m.data());
}

// The byte values each place is changed to.
std::vector<uint8_t> changes(uint8_t was) {
  return {0x00, 0x01, 0x02, 0x04, 0x08, 0x7f, 0x80, 0xff, static_cast<uint8_t>(was ^ 1),
          static_cast<uint8_t>(was + 4), static_cast<uint8_t>(was - 4), static_cast<uint8_t>(was + 8)};
}

TEST(NetShapes, AnswerAsTheWholeCheckForCommandsAndEveryOneByteOrLengthChange) {
  const std::vector<message_bytes> good = commands();
  sk_net_shapes shapes;
  size_t passed = 0;
  for (const message_bytes& m : good) {
    ASSERT_EQ(shapes.verify(m.data(), m.size()), whole(m));
    passed += whole(m);
  }
  EXPECT_EQ(passed, good.size() - 4);  // all but the acknowledgements and welcomes
  size_t refused = 0;
  for (size_t k = 0; k < good.size(); ++k) {
    for (size_t at = 0; at < good[k].size(); ++at)
      for (uint8_t to : changes(good[k][at])) {
        message_bytes m = good[k];
        m[at] = to;
        ASSERT_EQ(shapes.verify(m.data(), m.size()), whole(m)) << "command " << k << " byte " << at << " to " << int(to);
        refused += !whole(m);
      }
    for (size_t n = 1; n <= 9; ++n) {
      message_bytes shorter(good[k].begin(), good[k].end() - static_cast<std::ptrdiff_t>(std::min(n, good[k].size())));
      message_bytes longer = good[k];
      longer.resize(longer.size() + n);
      ASSERT_EQ(shapes.verify(shorter.data(), shorter.size()), whole(shorter)) << "command " << k << " less " << n;
      ASSERT_EQ(shapes.verify(longer.data(), longer.size()), whole(longer)) << "command " << k << " more " << n;
    }
  }
  EXPECT_GT(refused, 1000u);  // the changes reach the layout, not only values
}

// Commands whose length ends inside a word (no 8-byte field), and commands
// with bytes past the message: the checker reads their last word at the
// last 8 bytes, over layout bytes of the word before it. Every one-byte
// change answers as the whole check once the command has been seen.
TEST(NetShapes, AnswerAsTheWholeCheckForCommandsThatEndInsideAWord) {
  sk_net_shapes shapes;
  size_t inside = 0, refused = 0;
  for (const message_bytes& good : commands(0)) {
    for (size_t more : {0, 1, 3}) {
      message_bytes m0 = good;
      m0.resize(m0.size() + more, 0x5a);
      ASSERT_EQ(shapes.verify(m0.data(), m0.size()), whole(m0));
      inside += whole(m0) && m0.size() % 8 != 0;
      for (size_t at = 0; at < m0.size(); ++at)
        for (uint8_t to : changes(m0[at])) {
          message_bytes m = m0;
          m[at] = to;
          ASSERT_EQ(shapes.verify(m.data(), m.size()), whole(m)) << "length " << m.size() << " byte " << at << " to " << int(to);
          refused += !whole(m);
        }
    }
  }
  EXPECT_GT(inside, 20u);
  EXPECT_GT(refused, 1000u);
}

}  // namespace sk_net_shapes_test
