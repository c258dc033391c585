// Command messages: every member builds, verifies and reads back; absent
// fields read as their defaults; malformed bytes fail verification.
#include <gtest/gtest.h>

#include "sk/sk_msg.h"
#include "tests/sk/sk_msg_cases.h"

namespace {

using sk_test::build_case;
using sk_test::Fbb;
using sk_test::msg_cases;

TEST(SkMessage, EveryMemberBuildsVerifiesAndReadsBack) {
  ASSERT_EQ(msg_cases().size(), 32u);
  for (const auto& c : msg_cases()) {
    SCOPED_TRACE(sk__msg_type_name(c.type));
    std::vector<uint8_t> bytes = build_case(c);
    ASSERT_TRUE(sk__msg_verify(bytes.data(), bytes.size()));
    const sk::Message* m = sk::GetMessage(bytes.data());
    EXPECT_EQ(m->data_type(), c.type);
    EXPECT_EQ(m->clientId(), 7);
    EXPECT_EQ(m->time(), 1.5);
    EXPECT_EQ(m->undoId(), 0x0000000200070001ull);
    c.check(m);
  }
}

// Finishes a message whose member table has no fields written.
template <typename Builder>
std::vector<uint8_t> bare(sk::MessageData type) {
  Fbb b;
  Builder t(b);
  auto data = t.Finish().Union();
  sk__msg_finish(b, 0, type, data, 0, 0);
  return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

TEST(SkMessage, AbsentFieldsReadAsTheirDefaults) {
  auto visible = bare<sk::canvasLayerSetVisibleBuilder>(sk::MessageData_canvasLayerSetVisible);
  EXPECT_TRUE(sk::GetMessage(visible.data())->data_as_canvasLayerSetVisible()->visible());
  auto alpha = bare<sk::canvasLayerSetAlphaBuilder>(sk::MessageData_canvasLayerSetAlpha);
  EXPECT_EQ(sk::GetMessage(alpha.data())->data_as_canvasLayerSetAlpha()->alpha(), 1.0f);
  auto opacity = bare<sk::clientSetOpacityBuilder>(sk::MessageData_clientSetOpacity);
  EXPECT_EQ(sk::GetMessage(opacity.data())->data_as_clientSetOpacity()->opacity(), 1.0f);
  auto stroke = bare<sk::clientStrokeBuilder>(sk::MessageData_clientStroke);
  EXPECT_FALSE(sk::GetMessage(stroke.data())->data_as_clientStroke()->cancel());
  auto size = bare<sk::clientSetSizeBuilder>(sk::MessageData_clientSetSize);
  EXPECT_EQ(sk::GetMessage(size.data())->data_as_clientSetSize()->size(), 0.0f);
  auto info = bare<sk::clientInfoBuilder>(sk::MessageData_clientInfo);
  EXPECT_EQ(sk::GetMessage(info.data())->data_as_clientInfo()->name(), nullptr);

  // Shape tables of the texture generator.
  Fbb b;
  b.Finish(sk::dotsBuilder(b).Finish());
  EXPECT_EQ(flatbuffers::GetRoot<sk::dots>(b.GetBufferPointer())->density(), 0.5f);
  b.Clear();
  b.Finish(sk::polygonBuilder(b).Finish());
  EXPECT_EQ(flatbuffers::GetRoot<sk::polygon>(b.GetBufferPointer())->sides(), 0.0f);
  b.Clear();
  b.Finish(sk::roundBuilder(b).Finish());
  EXPECT_EQ(flatbuffers::GetRoot<sk::round>(b.GetBufferPointer())->aspect(), 1.0f);
  EXPECT_EQ(flatbuffers::GetRoot<sk::round>(b.GetBufferPointer())->hardness(), 0.9f);
  b.Clear();
  b.Finish(sk::rectBuilder(b).Finish());
  EXPECT_EQ(flatbuffers::GetRoot<sk::rect>(b.GetBufferPointer())->aspect(), 1.0f);
  EXPECT_EQ(flatbuffers::GetRoot<sk::rect>(b.GetBufferPointer())->hardness(), 0.9f);
}

TEST(SkMessage, EmptyTablesAndAbsentMembersVerify) {
  for (auto type : {sk::MessageData_canvasStroke, sk::MessageData_clientAdd, sk::MessageData_clientRemove}) {
    Fbb b;
    sk__msg_finish(b, 1, type, flatbuffers::Offset<void>(), 0, 0);
    EXPECT_TRUE(sk__msg_verify(b.GetBufferPointer(), b.GetSize())) << sk__msg_type_name(type);
  }
  Fbb none;
  sk__msg_finish(none, 0, sk::MessageData_NONE, flatbuffers::Offset<void>(), 0, 0);
  EXPECT_TRUE(sk__msg_verify(none.GetBufferPointer(), none.GetSize()));
}

// A message whose union tags are written by hand.
std::vector<uint8_t> with_tags(uint8_t data_type, uint8_t texture_type, uint8_t shape_type) {
  Fbb b;
  auto shape = sk::Createround(b, 0.5f, 0.5f).Union();
  flatbuffers::uoffset_t gen_start = b.StartTable();
  b.AddElement<uint8_t>(sk::textureGen::VT_SHAPE_TYPE, shape_type, 0);
  b.AddOffset(sk::textureGen::VT_SHAPE, shape);
  flatbuffers::Offset<void> gen(b.EndTable(gen_start));
  flatbuffers::uoffset_t tex_start = b.StartTable();
  b.AddElement<uint8_t>(sk::clientSetTexture::VT_TEXTURE_TYPE, texture_type, 0);
  b.AddOffset(sk::clientSetTexture::VT_TEXTURE, gen);
  flatbuffers::Offset<void> tex(b.EndTable(tex_start));
  flatbuffers::uoffset_t msg_start = b.StartTable();
  b.AddElement<uint8_t>(sk::Message::VT_DATA_TYPE, data_type, 0);
  b.AddOffset(sk::Message::VT_DATA, tex);
  b.Finish(flatbuffers::Offset<sk::Message>(b.EndTable(msg_start)));
  return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

TEST(SkMessage, VerificationChecksUnionTags) {
  struct Case {
    uint8_t data, texture, shape;
    bool ok;
  } cases[] = {
      {29, 1, 3, true},  {29, 1, 4, true},  {29, 1, 5, false}, {29, 4, 3, false},
      {33, 1, 3, false}, {255, 1, 3, false}, {29, 1, 0, true},
  };
  for (const auto& c : cases) {
    auto bytes = with_tags(c.data, c.texture, c.shape);
    EXPECT_EQ(sk__msg_verify(bytes.data(), bytes.size()), c.ok)
        << int(c.data) << " " << int(c.texture) << " " << int(c.shape);
  }
}

TEST(SkMessage, TruncatedAndDamagedBuffersFailVerification) {
  EXPECT_FALSE(sk__msg_verify(nullptr, 0));
  for (const auto& c : msg_cases()) {
    std::vector<uint8_t> bytes = build_case(c);
    for (size_t n = 0; n < bytes.size(); ++n) {
      std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(n));
      if (!sk__msg_verify(prefix.data(), prefix.size())) continue;
      // Only trailing alignment padding may be cut from a message that still
      // verifies, and then it reads back whole (ASan watches the reads).
      SCOPED_TRACE(std::string(sk__msg_type_name(c.type)) + " cut to " + std::to_string(n));
      EXPECT_GE(n + 8, bytes.size());
      c.check(sk::GetMessage(prefix.data()));
    }
  }
  // A root offset pointing outside the buffer.
  std::vector<uint8_t> bad = {0xf0, 0xff, 0xff, 0x7f, 0, 0, 0, 0};
  EXPECT_FALSE(sk__msg_verify(bad.data(), bad.size()));
}

TEST(SkMessage, VerifiesBytesAtAnyAddress) {
  std::vector<uint8_t> bytes = build_case(msg_cases()[21]);
  std::vector<uint8_t> shifted(bytes.size() + 3);
  std::copy(bytes.begin(), bytes.end(), shifted.begin() + 3);
  EXPECT_TRUE(sk__msg_verify(shifted.data() + 3, bytes.size()));
}

TEST(SkMessage, UndoableMembersAndUndoIds) {
  for (int t = 1; t <= 32; ++t) {
    bool expected = (t >= 5 && t <= 16) || t == 18;
    EXPECT_EQ(sk__msg_is_undoable(t), expected) << t;
  }
  // The third undoable command of participant 3 after server frame 7.
  EXPECT_EQ(sk__msg_make_undo_id(7, 3, 2), 0x0000000700030002ull);
  EXPECT_EQ(sk__msg_make_undo_id(0xffffffffu, 0x7fff, 0xffff), 0xffffffff7fffffffull);
}

TEST(SkMessageDeath, UndoableOfUnknownTypeIsAProgrammingError) {
  EXPECT_DEATH(sk__msg_is_undoable(0), "0");
  EXPECT_DEATH(sk__msg_is_undoable(33), "0");
}

TEST(SkMessage, NameTable) {
  EXPECT_STREQ(sk__msg_type_name(0), "NONE");
  EXPECT_STREQ(sk__msg_type_name(4), "serverAck");
  EXPECT_STREQ(sk__msg_type_name(18), "canvasStroke");
  EXPECT_STREQ(sk__msg_type_name(32), "clientStrokeMove");
  EXPECT_STREQ(sk__msg_type_name(33), "");
  EXPECT_STREQ(sk__msg_type_name(-1), "");
}

}  // namespace
