#include "sk/sk_net_shapes.h"

#include <algorithm>
#include <cstring>

#include "sk/sk_history.h"
#include "sk/sk_msg.h"

namespace {

// The kinds whose table holds only scalars and structs: the verifier reads
// none of their field values. (A kind that gains a string, vector, table or
// union field must leave this list.)
bool scalar_table(int type) {
  switch (type) {
    case sk::MessageData_canvasLayerAdd:
    case sk::MessageData_canvasLayerDelete:
    case sk::MessageData_canvasLayerDuplicate:
    case sk::MessageData_canvasLayerFill:
    case sk::MessageData_canvasLayerMerge:
    case sk::MessageData_canvasLayerReorder:
    case sk::MessageData_canvasLayerSetAlpha:
    case sk::MessageData_canvasLayerSetBlend:
    case sk::MessageData_canvasLayerSetVisible:
    case sk::MessageData_canvasLayerXform:
    case sk::MessageData_canvasResize:
    case sk::MessageData_canvasRedo:
    case sk::MessageData_canvasStroke:
    case sk::MessageData_canvasUndo:
    case sk::MessageData_clientAdd:
    case sk::MessageData_clientRemove:
    case sk::MessageData_clientSetColor:
    case sk::MessageData_clientSetLayer:
    case sk::MessageData_clientSetMirror:
    case sk::MessageData_clientSetOpacity:
    case sk::MessageData_clientSetParam:
    case sk::MessageData_clientSetSize:
    case sk::MessageData_clientStroke:
    case sk::MessageData_clientSetTool:
      return true;
    default:
      return false;
  }
}

template <class T>
T read(const uint8_t* bytes, size_t at) {
  T v;
  std::memcpy(&v, bytes + at, sizeof v);
  return v;
}

// The layout bytes of a verified message: what the verifier reads of it.
struct layout_of {
  const uint8_t* bytes;
  uint8_t* mark;  // set over each byte read

  void read_bytes(size_t at, size_t n) { std::memset(mark + at, 0xff, n); }

  // The table at `at`: its vtable offset and vtable (its size, even a size
  // below its own two bytes, and the entries within it); the vtable's offset.
  size_t table(size_t at) {
    read_bytes(at, 4);
    size_t vtable = at - static_cast<size_t>(static_cast<int64_t>(read<int32_t>(bytes, at)));
    read_bytes(vtable, std::max<size_t>(2, read<uint16_t>(bytes, vtable)));
    return vtable;
  }

  // The field's place in the table at `at` (0: absent).
  size_t field(size_t at, size_t vtable, uint16_t slot) const {
    uint16_t offset = slot < read<uint16_t>(bytes, vtable) ? read<uint16_t>(bytes, vtable + slot) : 0;
    return offset ? at + offset : 0;
  }
};

}  // namespace

size_t sk_net_shapes::remember(const uint8_t* bytes, size_t length) {
  if (length > max_bytes || length < sizeof(uint64_t)) return max_shapes;
  std::array<uint8_t, max_bytes> mark{};
  layout_of l{bytes, mark.data()};
  l.read_bytes(0, 4);
  const size_t root = read<uint32_t>(bytes, 0);
  const size_t vtable = l.table(root);
  const size_t type_at = l.field(root, vtable, sk::Message::VT_DATA_TYPE);
  if (!type_at || !scalar_table(bytes[type_at])) return max_shapes;
  l.read_bytes(type_at, 1);
  if (size_t data_at = l.field(root, vtable, sk::Message::VT_DATA)) {
    l.read_bytes(data_at, 4);
    l.table(data_at + read<uint32_t>(bytes, data_at));
  }
  const size_t slot = next_;
  shape& s = shapes_[slot];
  next_ = (next_ + 1) % max_shapes;
  s.length = length;
  s.count = 0;
  for (size_t w = 0; w * 8 < length; ++w) {
    const size_t at = std::min(w * 8, length - 8);
    const uint64_t layout = read<uint64_t>(mark.data(), at);
    if (!layout) continue;
    s.at[s.count] = static_cast<uint8_t>(at);
    s.bytes[s.count] = read<uint64_t>(bytes, at);
    s.layout[s.count++] = layout;
  }
  return slot;
}

void sk_net_shapes::matched(size_t slot) {
  follows_[last_] = static_cast<uint8_t>(slot);
  last_ = slot;
}

bool sk_net_shapes::verify_past(size_t guess, const uint8_t* bytes, size_t length) {
  if (bytes && length >= sizeof(uint32_t) && length <= max_bytes) {
    for (size_t i = 0; i < max_shapes; ++i)
      if (i != guess && matches(shapes_[i], bytes, length)) {
        matched(i);
        return true;
      }
  }
  if (!sk__msg_verify(bytes, length) || !sk__history_may_hold(bytes)) return false;
  if (size_t slot = remember(bytes, length); slot < max_shapes) matched(slot);
  return true;
}
