// Received command messages: verification, then every field of whatever
// member the message carries is read through the generated accessors.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sk/sk_msg.h"

namespace {

volatile uint64_t g_sink;

void touch(uint64_t v) { g_sink = g_sink + v; }
void touch_bytes(const flatbuffers::Vector<uint8_t>* v) {
  if (!v) return;
  for (uint8_t b : *v) touch(b);
}
void touch_string(const flatbuffers::String* s) {
  if (s) touch(s->size() + (s->size() ? static_cast<uint8_t>(s->c_str()[s->size() - 1]) : 0u));
}

void read_texture(const sk::clientSetTexture* t) {
  touch(t->param());
  touch(sk::EnumNameTexture(t->texture_type())[0]);
  if (auto gen = t->texture_as_textureGen()) {
    if (auto d = gen->shape_as_dots()) touch(d->density() > 0.5f);
    if (auto p = gen->shape_as_polygon()) touch(p->aspect() + p->edge0() + p->edge1() + p->sides() != 0);
    if (auto r = gen->shape_as_round()) touch(r->aspect() == r->hardness());
    if (auto r = gen->shape_as_rect()) touch(r->aspect() == r->hardness());
  }
  if (auto b = t->texture_as_textureBits()) touch_bytes(b->data());
  if (auto b = t->texture_as_textureBytes()) touch_bytes(b->data());
}

void read_canvas(const sk::Message* m) {
  if (auto t = m->data_as_canvasLayerAdd()) touch(t->index() + static_cast<uint32_t>(t->layerId()));
  if (auto t = m->data_as_canvasLayerDelete()) touch(static_cast<uint32_t>(t->layerId()));
  if (auto t = m->data_as_canvasLayerDuplicate()) touch(static_cast<uint32_t>(t->layerId() ^ t->newLayerId()));
  if (auto t = m->data_as_canvasLayerFill())
    if (t->color()) touch(t->color()->r() < t->color()->a());
  if (auto t = m->data_as_canvasLayerMerge()) touch(static_cast<uint32_t>(t->layerId() ^ t->intoLayerId()));
  if (auto t = m->data_as_canvasLayerReorder()) touch(static_cast<uint32_t>(t->layerId() ^ t->index()));
  if (auto t = m->data_as_canvasLayerSetAlpha()) touch(t->alpha() > 0.5f);
  if (auto t = m->data_as_canvasLayerSetBlend()) touch(t->blend());
  if (auto t = m->data_as_canvasLayerSetName()) touch_string(t->name());
  if (auto t = m->data_as_canvasLayerSetVisible()) touch(t->visible());
  if (auto t = m->data_as_canvasLayerXform())
    if (t->matrix()) touch(t->matrix()->m()->Get(15) > 0 ? t->mode() : 1u);
  if (auto t = m->data_as_canvasResize())
    if (t->rect()) touch(t->rect()->v()->Get(3) > 0 ? t->anchor() : 1u);
  if (auto t = m->data_as_canvasRedo()) touch(t->undoId() + t->clientId());
  if (auto t = m->data_as_canvasUndo()) touch(t->undoId() + t->clientId());
}

void read_client(const sk::Message* m) {
  if (auto t = m->data_as_clientInfo()) {
    touch_string(t->avatar());
    touch_string(t->name());
    touch(t->userId());
  }
  if (auto t = m->data_as_clientSetColor())
    if (t->color()) touch(t->color()->g() > 0);
  if (auto t = m->data_as_clientSetLayer()) touch(static_cast<uint32_t>(t->layerId()));
  if (auto t = m->data_as_clientSetMirror()) touch(t->mode() + (t->x() < t->y()));
  if (auto t = m->data_as_clientSetOpacity()) touch(t->opacity() > 0);
  if (auto t = m->data_as_clientSetParam()) touch(t->param() + (t->value() > 0));
  if (auto t = m->data_as_clientSetSize()) touch(t->size() > 0);
  if (auto t = m->data_as_clientSetTexture()) read_texture(t);
  if (auto t = m->data_as_clientSetTool()) touch(t->tool());
  if (auto t = m->data_as_clientStroke()) touch(t->cancel());
  if (auto t = m->data_as_clientStrokeMove()) touch_bytes(t->points());
}

void read_message(const sk::Message* m) {
  touch(m->clientId() + m->undoId() + (m->time() > 0));
  touch(sk__msg_type_name(m->data_type())[0]);
  if (m->data_type() != sk::MessageData_NONE) touch(sk__msg_is_undoable(m->data_type()));
  if (auto t = m->data_as_welcome()) touch(t->clientId() + static_cast<uint32_t>(t->width() ^ t->height()) + t->commandCount());
  if (auto t = m->data_as_history()) {
    touch_bytes(t->bytes());
    touch_bytes(t->states());
    touch(t->last());
  }
  if (auto t = m->data_as_chat()) touch_string(t->text());
  if (auto t = m->data_as_serverAck()) touch(t->seq() + t->idx() + (t->time() > 0));
  read_canvas(m);
  read_client(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Received records are copied into aligned storage before they are read.
  std::vector<uint8_t> bytes(data, data + size);
  if (!sk__msg_verify(bytes.data(), bytes.size())) return 0;
  read_message(sk::GetMessage(bytes.data()));
  return 0;
}
