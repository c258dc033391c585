#include "sk/sk_msg.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/base/im_assert.h"

bool sk__msg_is_undoable(int type) {
  if (type >= sk::MessageData_canvasLayerAdd && type <= sk::MessageData_canvasResize) return true;
  if (type == sk::MessageData_canvasStroke) return true;
  if (type >= sk::MessageData_welcome && type <= sk::MessageData_MAX) return false;
  IM_ASSERT(0);
  return false;
}

uint64_t sk__msg_make_undo_id(uint32_t frame, sk_client_id_t client, uint16_t counter) {
  return (static_cast<uint64_t>(frame) << 32) | (static_cast<uint64_t>(client) << 16) | counter;
}

const char* sk__msg_type_name(int type) {
  if (type < sk::MessageData_NONE || type > sk::MessageData_MAX) return "";
  return sk::EnumNameMessageData(static_cast<sk::MessageData>(type));
}

namespace {
// The generated union verifiers accept unknown tags; the engine does not.
bool tags_known(const sk::Message* msg) {
  if (msg->data_type() > sk::MessageData_MAX) return false;
  const sk::clientSetTexture* tex = msg->data_as_clientSetTexture();
  if (!tex) return true;
  if (tex->texture_type() > sk::Texture_MAX) return false;
  const sk::textureGen* gen = tex->texture_as_textureGen();
  return !gen || gen->shape_type() <= sk::Shape_MAX;
}

bool verify_aligned(const uint8_t* bytes, size_t length) {
  flatbuffers::Verifier verifier(bytes, length, 64, 1000000, true);
  return sk::VerifyMessageBuffer(verifier) && tags_known(sk::GetMessage(bytes));
}
}  // namespace

bool sk__msg_verify(const uint8_t* bytes, size_t length) {
  if (!bytes || length < sizeof(flatbuffers::uoffset_t) || length >= 0x7fffffff) return false;
  if (reinterpret_cast<uintptr_t>(bytes) % 8 == 0) return verify_aligned(bytes, length);
  std::unique_ptr<uint64_t[]> copy(new uint64_t[(length + 7) / 8]);
  std::memcpy(copy.get(), bytes, length);
  return verify_aligned(reinterpret_cast<const uint8_t*>(copy.get()), length);
}

void sk__msg_finish(flatbuffers::FlatBufferBuilder& builder, sk_client_id_t client_id,
                    sk::MessageData type, flatbuffers::Offset<void> data, double time,
                    uint64_t undo_id) {
  sk::MessageBuilder msg(builder);
  msg.add_undoId(undo_id);
  msg.add_time(time);
  msg.add_data(data);
  msg.add_clientId(client_id);
  msg.add_data_type(type);
  builder.Finish(msg.Finish());
}
